// The substitute platform's record of observable effects: one line each, in
// the order they happen (the quorvel-sim transcript).
#pragma once

#include <iosfwd>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::sim {

// Lines may come from several threads; each line is whole, and lines() is
// read once the threads that write are done.
class Transcript {
public:
    // out: where lines are also printed as they happen (may be null).
    explicit Transcript(std::ostream* out = nullptr) : out_(out) {}
    // Moves the lines and the stream; the lock stays with each object.
    Transcript(Transcript&& other) noexcept;
    Transcript& operator=(Transcript&& other) noexcept;

    void Line(std::string line);
    const std::vector<std::string>& lines() const { return lines_; }
    void clear();

    // Backslash, tab, CR, LF and bar escaped as \\ \t \r \n \|.
    static std::string Escape(std::string_view text);
    // Integers when whole after rounding to 2 decimals, else up to 2 decimals.
    static std::string Number(double value);

private:
    std::ostream* out_;
    std::mutex mutex_;  // one line at a time, in the stream and in lines_
    std::vector<std::string> lines_;
};

}  // namespace quorvel::sim
