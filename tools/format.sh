#!/usr/bin/env bash
# The C and C++ files of the tree against the root .clang-format, and the scripts checked:
#   tools/format.sh           formats, in place, every C/C++ file that differs from it
#   tools/format.sh --check   lists the C/C++ files that differ, runs shellcheck over the shell
#                             scripts and pyflakes over the Python, and fails (status 1) when a
#                             file differs or a checker reports anything (CI)
# The files are those git tracks or would track: build folders and other ignored files are never
# read. C/C++: .c .cc .cpp .h .hpp. Shell: .sh and files without an extension whose first line
# runs sh or bash. Python: .py and files without an extension whose first line runs python.
# clang-format 14, Debian 12's, is the reference; other versions place some code differently, so
# another is refused (CLANG_FORMAT names the binary to use). The two checkers are Debian 12's
# packages shellcheck and pyflakes3.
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

if [ -n "$check" ]; then
  for checker in shellcheck:shellcheck pyflakes3:pyflakes3; do
    if ! command -v "${checker%%:*}" >/dev/null; then
      echo "$0: ${checker%%:*} is not installed (Debian package ${checker#*:})" >&2
      exit 2
    fi
  done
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

if [ -n "$check" ]; then
  status=0
  if [ ${#differ[@]} -eq 0 ]; then
    echo "format: all ${#files[@]} C/C++ files match .clang-format"
  else
    echo "format: ${#differ[@]} of ${#files[@]} C/C++ files differ from .clang-format (tools/format.sh formats them):" >&2
    printf '  %s\n' "${differ[@]}" >&2
    status=1
  fi

  # The scripts, by name or, without an extension, by the interpreter their first line names.
  git ls-files -z --cached --others --exclude-standard >"$work/all"
  shell=()
  python=()
  while IFS= read -r -d '' f; do
    [ -f "$f" ] || continue
    case ${f##*/} in
      *.sh) shell+=("$f") ;;
      *.py) python+=("$f") ;;
      *.*) ;;
      *)
        IFS= read -r first <"$f" || true
        if [[ $first =~ ^\#!.*[/\ ](ba)?sh([[:space:]]|$) ]]; then
          shell+=("$f")
        elif [[ $first =~ ^\#!.*[/\ ]python3?([[:space:]]|$) ]]; then
          python+=("$f")
        fi
        ;;
    esac
  done <"$work/all"
  if shellcheck "${shell[@]}"; then
    echo "format: shellcheck finds nothing in ${#shell[@]} shell scripts"
  else
    echo "format: shellcheck reports the findings above" >&2
    status=1
  fi
  if pyflakes3 "${python[@]}"; then
    echo "format: pyflakes finds nothing in ${#python[@]} Python files"
  else
    echo "format: pyflakes reports the findings above" >&2
    status=1
  fi
  exit $status
fi
if [ ${#differ[@]} -eq 0 ]; then
  echo "format: all ${#files[@]} C/C++ files match .clang-format"
  exit 0
fi
"$tool" --style=file -i "${differ[@]}"
echo "format: formatted ${#differ[@]} of ${#files[@]} C/C++ files"
