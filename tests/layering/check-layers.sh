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
cd "$root" || exit 2
layers="ground dataset splines plotting detrend clouds program"
# Folders that are not part of the program: they may use every layer.
outside="tests bench fuzz docs examples scripts"

status=0
for dir in */; do
  folder=${dir%/}
  case " $outside " in *" $folder "*) continue ;; esac
  [[ $folder == build* ]] && continue
  compgen -G "$folder/*.cpp" >/dev/null || compgen -G "$folder/*.h" >/dev/null || continue
  case " $layers " in
    *" $folder "*) ;;
    *) echo "$folder/: a source folder without a place among the layers ($layers)"; status=1; continue ;;
  esac
done

# One pass over every layer's files: each quoted include with a folder part
# is checked against the rank of the including folder.
awk -v layers="$layers" -v outside="$outside" '
  BEGIN {
    n = split(layers, order, " "); for (i = 1; i <= n; ++i) rank[order[i]] = i
    m = split(outside, other, " "); for (i = 1; i <= m; ++i) foreign[other[i]] = 1
  }
  /^[[:space:]]*#[[:space:]]*include[[:space:]]*"[A-Za-z_0-9]+\// {
    split(FILENAME, path, "/"); own = path[1]
    target = $0; sub(/^[^"]*"/, "", target); sub(/".*$/, "", target)
    split(target, parts, "/"); used = parts[1]
    if (used in foreign) {
      printf "%s:%d includes %s, from %s/, which is not a layer\n", FILENAME, FNR, target, used; bad = 1
    } else if ((used in rank) && rank[used] > rank[own]) {
      printf "%s:%d includes %s: %s/ lies above %s/\n", FILENAME, FNR, target, used, own; bad = 1
    }
  }
  END { exit bad }
' $(for layer in $layers; do ls "$layer"/*.h "$layer"/*.cpp 2>/dev/null; done) || status=1

[ "$status" -eq 0 ] && echo "The includes follow the layers: $layers"
exit "$status"
