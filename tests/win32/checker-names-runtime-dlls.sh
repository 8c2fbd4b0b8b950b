#!/usr/bin/env bash
# The import check itself: a program linked against the compiler's runtime
# DLLs (the default without -static) is refused, each DLL named.
# usage: checker-names-runtime-dlls.sh CXX OBJDUMP WORK_DIR
set -euo pipefail
cxx=$1
objdump=$2
work=$3
here="$(cd "$(dirname "$0")" && pwd)"

rm -rf "$work"
mkdir -p "$work"
printf '#include <cstdio>\n#include <string>\n#include <thread>\nint main() { std::string s("x"); std::thread([&] { s += "y"; }).join(); std::puts(s.c_str()); }\n' >"$work/probe.cpp"
"$cxx" -std=c++20 "$work/probe.cpp" -o "$work/probe.exe"

status=0
bash "$here/system-dlls-only.sh" "$objdump" "$work" 2>"$work/stderr" || status=$?
cat "$work/stderr"
[ "$status" = 1 ] || { echo "the check passed a dynamically linked program (status $status)" >&2; exit 1; }
for dll in libstdc++-6.dll libgcc_s_seh-1.dll; do
  grep -q "probe.exe imports $dll" "$work/stderr" || { echo "$dll not named" >&2; exit 1; }
done
