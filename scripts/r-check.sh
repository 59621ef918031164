#!/usr/bin/env bash
# The R package r/vornak: checks that NAMESPACE and man/ are what roxygen2
# makes of the sources and that its version is VERSION, then R CMD build and
# R CMD check --no-manual of the tarball alone (it builds the libraries it
# carries). Fails on any ERROR, WARNING or NOTE. Then the package installed
# against an installed Vornak through pkg-config must give the command
# line's estimates.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/deps.sh cmake make g++ gcc binutils r-base-core r-base-dev \
  r-cran-survival r-cran-testthat r-cran-roxygen2
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The documentation and NAMESPACE in the tree are roxygen2's output.
cp -r r/vornak "$work/docs"
(cd "$work/docs" && Rscript -e 'roxygen2::roxygenise(load_code = "source")' >/dev/null 2>&1)
for f in NAMESPACE man; do
  diff -r "r/vornak/$f" "$work/docs/$f" || {
    echo "r/vornak/$f is stale: run roxygen2::roxygenise(load_code = \"source\") in r/vornak" >&2
    exit 1
  }
done

# The package's version is the project's.
version=$(cat VERSION)
described=$(sed -n 's/^Version: *//p' r/vornak/DESCRIPTION)
[ "$described" = "$version" ] || {
  echo "r/vornak/DESCRIPTION has Version $described but VERSION is $version: set it to $version" >&2
  exit 1
}

cd "$work"
R CMD build "$root/r/vornak"
# The tarball on its own, as an R user installs it: with neither a build
# tree nor pkg-config, configure builds the libraries it carries as static
# archives and links them into the package's shared object. Offline the check cannot verify the clock: that would be
# a NOTE.
PKG_CONFIG=false _R_CHECK_SYSTEM_CLOCK_=0 \
  R CMD check --no-manual vornak_*.tar.gz || { cat vornak.Rcheck/00install.out 2>/dev/null; exit 1; }
grep -q "configure: Vornak $version built into" vornak.Rcheck/00install.out || {
  echo "R CMD check did not build the libraries the tarball carries:" >&2
  cat vornak.Rcheck/00install.out >&2
  exit 1
}
# Built so, the libraries are linked into the package's shared object: no
# library beside it, none it needs, no run path, none of their symbols
# exported.
libs=vornak.Rcheck/vornak/libs
[ -f "$libs/vornak.so" ] || { echo "the installed package has no libs/vornak.so" >&2; exit 1; }
if ls "$libs" | grep -i 'vornak.*\.\(so\|dll\|dylib\)' | grep -vx vornak.so; then
  echo "the installed package has the libraries beside its own (above)" >&2
  exit 1
fi
if readelf -d "$libs/vornak.so" | grep -E 'libVornak|RPATH|RUNPATH'; then
  echo "libs/vornak.so needs a Vornak library or a run path (above)" >&2
  exit 1
fi
if nm -D --defined-only "$libs/vornak.so" | grep -E ' (vornak_|calc|initcx_)'; then
  echo "libs/vornak.so exports the libraries' symbols (above)" >&2
  exit 1
fi
status=$(grep '^Status:' vornak.Rcheck/00check.log)
echo "R CMD check: $status"
grep -B1 -A4 'NOTE$' vornak.Rcheck/00check.log || true
case $status in
  *ERROR* | *WARNING* | *NOTE*) exit 1 ;;
esac

# The other way configure finds the libraries: an installed Vornak through
# pkg-config. Installed so, the package fits the sample data to the bits the
# command line gives.
cmake --install "$root/build" --prefix "$work/prefix" >/dev/null
mkdir "$work/lib"
PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" \
  R CMD INSTALL --library="$work/lib" vornak_*.tar.gz >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; exit 1; }
grep -q "configure: Vornak $version from pkg-config" "$work/install.log" || {
  echo "configure did not take the Vornak found through pkg-config:" >&2
  cat "$work/install.log" >&2
  exit 1
}
for lam in 0 20; do
  want=$("$root/build/cli/vornak-score" --x age --solve --lam "$lam" --json \
    "$root/data/stanford-heart.csv" | sed 's/.*"coef":\([^,]*\),.*/\1/')
  got=$(R_LIBS="$work/lib" Rscript -e "suppressMessages(library(vornak))" \
    -e "d <- read.csv('$root/data/stanford-heart.csv')" \
    -e "cat(sprintf('%.9g', coef(vornak_cox(Surv(time, status) ~ age, d, lambda = $lam))))")
  [ "$got" = "$want" ] || {
    echo "R gives coef $got at lambda $lam where vornak-score gives $want" >&2
    exit 1
  }
done
# A screen's columns are the command line's, in its order (R names the
# penalty weight lambda, as its functions' argument).
want=$("$root/build/cli/vornak-score" --screen --csv "$root/data/stanford-heart.csv" | head -1 |
  sed 's/,lam,/,lambda,/')
got=$(R_LIBS="$work/lib" Rscript -e "suppressMessages(library(vornak))" \
  -e "d <- read.csv('$root/data/stanford-heart.csv')" \
  -e "cat(names(vornak_screen(Surv(time, status) ~ ., d)), sep = ',')")
[ "$got" = "$want" ] || {
  printf 'R screen columns\n  %s\nwhere vornak-score --screen --csv gives\n  %s\n' "$got" "$want" >&2
  exit 1
}
echo "R package via pkg-config: the command line's estimates and screen columns on the sample"
