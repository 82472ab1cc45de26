#!/bin/sh
# The house style: every C and C++ source of ours, formatted by Debian's
# clang-format with the repository's .clang-format.
#   sh tools/format.sh          reformat in place
#   sh tools/format.sh --check  list what differs and fail, change nothing
set -eu
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null 2>&1; then
  echo "format: clang-format is not installed: run \`make setup\` first" >&2
  exit 1
fi
files=$(git ls-files '*.c' '*.cc' '*.h')
if [ "${1:-}" = "--check" ]; then
  # shellcheck disable=SC2086
  clang-format --dry-run -Werror $files
  echo "format: $(echo "$files" | wc -l) files in the house style"
else
  # shellcheck disable=SC2086
  clang-format -i $files
fi
