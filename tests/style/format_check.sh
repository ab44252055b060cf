#!/bin/sh
# Every C++ source of the project is as clang-format (the repository's .clang-format) writes it.
# Usage: format_check.sh SOURCE_DIR
cd "$1" || exit 1
find Source tests bench tools fuzz \( -name '*.h' -o -name '*.cpp' \) -print | sort |
  xargs clang-format --dry-run --Werror
