#!/usr/bin/env bash
# Checks that the source folders are layers: every #include "folder/..." in a
# folder's files names the same folder or one below it in the order below, so
# no include goes upward and no two folders include each other (a cycle would
# need an upward include). A folder holding sources that is not in the order
# fails too, so a new folder has to be given its place.
#
# Usage: check-layers.sh [source root]   (default: the repository of this script)
set -u
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
layers=(ground dataset splines plotting detrend clouds program)
# Folders that are not part of the program: they may use every layer.
outside=(tests bench fuzz docs examples scripts build)

rank() {
  local i
  for i in "${!layers[@]}"; do
    if [ "${layers[$i]}" = "$1" ]; then echo "$i"; return; fi
  done
  echo -1
}

status=0
for dir in "$root"/*/; do
  folder=$(basename "$dir")
  case " ${outside[*]} " in *" $folder "*) continue ;; esac
  [[ $folder == build* ]] && continue
  if ! compgen -G "$dir*.[ch]pp" >/dev/null && ! compgen -G "$dir*.h" >/dev/null; then continue; fi
  own=$(rank "$folder")
  if [ "$own" -lt 0 ]; then
    echo "$folder/: a source folder without a place among the layers (${layers[*]})"
    status=1
    continue
  fi
  for file in "$dir"*.h "$dir"*.cpp; do
    [ -e "$file" ] || continue
    while IFS=: read -r line text; do
      target=$(printf '%s' "$text" | sed 's/^[^"]*"\([^"]*\)".*/\1/')
      used=${target%%/*}
      other=$(rank "$used")
      if [ "$other" -lt 0 ] && [ -d "$root/$used" ]; then
        echo "$folder/$(basename "$file"):$line includes $target, from $used/, which is not a layer"
        status=1
      elif [ "$other" -gt "$own" ]; then
        echo "$folder/$(basename "$file"):$line includes $target: $used/ lies above $folder/"
        status=1
      fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[A-Za-z_0-9]*/' "$file")
  done
done
if [ "$status" -eq 0 ]; then
  echo "The includes follow the layers: ${layers[*]}"
fi
exit "$status"
