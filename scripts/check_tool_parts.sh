#!/usr/bin/env bash
# Checks the shape of tools/qdxpack/: each part includes only the parts below
# it (common < names < files < shipping < commands), and no part holds more
# than 12 .cpp files. make test runs it, so the layout stays readable.
# Usage: check_tool_parts.sh [PROJECT_FOLDER]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}/tools/qdxpack"
parts=(common names files shipping commands)
problems=0
for ((i = 0; i < ${#parts[@]}; ++i)); do
  part="${parts[$i]}"
  allowed=" ${parts[*]:0:$((i + 1))} "
  count=$(find "$part" -maxdepth 1 -name '*.cpp' | wc -l)
  if [ "$count" -gt 12 ]; then
    echo "check_tool_parts: $part/ holds $count .cpp files, more than 12" >&2
    problems=$((problems + 1))
  fi
  while IFS=: read -r file included; do
    if [[ "$allowed" != *" $included "* ]]; then
      echo "check_tool_parts: $file includes qdxpack/$included/, a part above $part/" >&2
      problems=$((problems + 1))
    fi
  done < <(grep -oE '#include "qdxpack/[a-z_]+/' "$part"/*.cpp "$part"/*.h | sed -E 's#:\#include "qdxpack/([a-z_]+)/#:\1#')
done
# Every source of the tool stands in one of the parts, main.cpp aside.
strays=$(find . -maxdepth 1 \( -name '*.cpp' -o -name '*.h' \) ! -name main.cpp)
if [ -n "$strays" ]; then
  echo "check_tool_parts: outside the parts: $strays" >&2
  problems=$((problems + 1))
fi
if [ "$problems" -gt 0 ]; then
  exit 1
fi
echo "check_tool_parts: ${parts[*]}: each includes only the parts below it"
