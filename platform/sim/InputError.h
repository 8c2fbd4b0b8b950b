// A world or script file that cannot be read.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace quorvel::sim {

// The message names the line where it can.
class InputError : public std::runtime_error {
public:
    InputError(std::optional<std::size_t> line, const std::string& what)
        : std::runtime_error(what), line_(line) {}
    std::optional<std::size_t> line() const { return line_; }

    // What the user is told: "PATH: line N: what", or "PATH: what" where no
    // line is known.
    std::string At(const std::string& path) const {
        return path + (line_ ? ": line " + std::to_string(*line_) : std::string()) + ": " + what();
    }

private:
    std::optional<std::size_t> line_;
};

}  // namespace quorvel::sim
