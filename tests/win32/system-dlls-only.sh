#!/usr/bin/env bash
# Every Windows program stands alone: it imports no DLL but the system's, so
# one .exe runs on a bare Windows (no libstdc++, libgcc or winpthread beside it).
# usage: system-dlls-only.sh OBJDUMP BIN_DIR
set -euo pipefail
objdump=$1
bin=$2

# The DLLs of Windows itself that our programs may import (lower case).
# Matched between spaces: every line of the list ends in one.
system_dlls=" kernel32.dll user32.dll gdi32.dll comctl32.dll comdlg32.dll winspool.drv advapi32.dll 
  shell32.dll ole32.dll oleaut32.dll netapi32.dll wldap32.dll msvcrt.dll ucrtbase.dll ntdll.dll version.dll 
  odbc32.dll "

shopt -s nullglob
programs=("$bin"/*.exe)
if [ ${#programs[@]} -eq 0 ]; then
  echo "no .exe in $bin" >&2
  exit 1
fi

status=0
for exe in "${programs[@]}"; do
  imports=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
  # A program without KERNEL32 in its imports means the table was not read.
  if ! grep -qix 'kernel32.dll' <<<"$imports"; then
    echo "$(basename "$exe"): no import table read" >&2
    status=1
    continue
  fi
  # The window keeps no history: ODBC is quorvel-report's alone.
  if [ "$(basename "$exe")" = Quorvel.exe ] && grep -qix 'odbc32.dll' <<<"$imports"; then
    echo "Quorvel.exe imports ODBC32.dll" >&2
    status=1
  fi
  while read -r dll; do
    lower=${dll,,}
    case "$system_dlls" in
      *" $lower "*) ;;
      *) case "$lower" in
           api-ms-win-*) ;;
           *) echo "$(basename "$exe") imports $dll, which is not a system DLL" >&2; status=1 ;;
         esac ;;
    esac
  done <<<"$imports"
done
[ $status -eq 0 ] && echo "${#programs[@]} programs import system DLLs only"
exit $status
