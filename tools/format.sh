#!/usr/bin/env bash
# The C and C++ files of the tree against the root .clang-format:
#   tools/format.sh           formats, in place, every file that differs from it
#   tools/format.sh --check   lists the files that differ and fails (status 1) when any does (CI)
# The files are those git tracks or would track (.c .cc .cpp .h .hpp): build folders and other
# ignored files are never read. clang-format 14, Debian 12's, is the reference; other versions
# place some code differently, so another is refused (CLANG_FORMAT names the binary to use).
set -euo pipefail
cd "$(dirname "$0")/.."

check=""
case ${1:-} in
  "") ;;
  --check) check=1 ;;
  *)
    echo "usage: $0 [--check]" >&2
    exit 2
    ;;
esac

tool=${CLANG_FORMAT:-$(command -v clang-format-14 || command -v clang-format || true)}
if [ -z "$tool" ] || ! command -v "$tool" >/dev/null; then
  echo "$0: clang-format 14 is not installed (Debian package clang-format-14)${tool:+; not found: $tool}" >&2
  exit 2
fi
version=$("$tool" --version | head -n 1)
if [[ ! $version =~ version\ 14\. ]]; then
  echo "$0: $tool is not clang-format 14 but \"$version\"; set CLANG_FORMAT to a clang-format 14" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Outside a git checkout this fails, and so does the script.
git ls-files -z --cached --others --exclude-standard -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' >"$work/list"
files=()
while IFS= read -r -d '' f; do
  # Listed but deleted in the working tree: nothing to format.
  if [ -f "$f" ]; then files+=("$f"); fi
done <"$work/list"

differ=()
for f in "${files[@]}"; do
  if ! "$tool" --style=file "$f" >"$work/formatted"; then
    echo "$0: clang-format failed on $f" >&2
    exit 2
  fi
  if ! cmp -s "$work/formatted" "$f"; then differ+=("$f"); fi
done

if [ ${#differ[@]} -eq 0 ]; then
  echo "format: all ${#files[@]} C/C++ files match .clang-format"
  exit 0
fi
if [ -n "$check" ]; then
  echo "format: ${#differ[@]} of ${#files[@]} C/C++ files differ from .clang-format (tools/format.sh formats them):" >&2
  printf '  %s\n' "${differ[@]}" >&2
  exit 1
fi
"$tool" --style=file -i "${differ[@]}"
echo "format: formatted ${#differ[@]} of ${#files[@]} C/C++ files"
