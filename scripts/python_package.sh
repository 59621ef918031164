#!/usr/bin/env bash
# The Python package as a user gets it: pip installs this checkout into a
# fresh virtual environment outside the tree, from the root and from
# python/, and installs the wheel that `python3 -m build` makes; each time
# score, fit and screen, run from another directory, must load the installed
# package and the libraries inside it and give the sample's figures. Then
# each uninstall must leave nothing behind. The source distribution must
# build a wheel too.
# Offline: Debian's setuptools, wheel, build and pip only.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/deps.sh cmake make g++ python3-venv python3-pip python3-setuptools \
  python3-wheel python3-build python3-numpy python3-pandas
start=$SECONDS
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
python=$work/venv/bin/python
pip=("$python" -m pip --disable-pip-version-check --no-input --quiet)
export PIP_ROOT_USER_ACTION=ignore  # CI runs as root, in its own environment
# Nothing of the tree or the environment may lead the loader elsewhere.
unset VORNAK_LIBRARY VORNAK_MODEL_LIBRARY PYTHONPATH LD_LIBRARY_PATH

installed() {  # $1: how it was installed
  # Warnings as errors: none may reach a user of score, fit or screen.
  (cd "$work" && "$python" -W error "$root/scripts/python_package_check.py")
  "${pip[@]}" uninstall --yes vornak
  if (cd "$work" && "$python" -c 'import vornak' 2>/dev/null); then
    echo "python_package: vornak still imports after uninstalling ($1)" >&2
    exit 1
  fi
  leftovers=$(find "$work/venv" -iname '*vornak*')
  if [ -n "$leftovers" ]; then
    echo "python_package: left after uninstalling ($1):" $leftovers >&2
    exit 1
  fi
  echo "python_package: $1: installed, checked, uninstalled" \
    "($((SECONDS - start)) s)"
}

"${pip[@]}" install --no-index --no-build-isolation .
installed "pip install . (root)"
# The package's libraries are built for the platform, never for this
# machine alone (the vector kernels are chosen at run time): no compile
# line of the build (Make's or Ninja's) may say native.
if grep -rl --include=flags.make --include=build.ninja \
    -e '-march=native' -e '-mtune=native' build-python; then
  echo "python_package: the build above used -march/-mtune=native" >&2
  exit 1
fi
(cd python && "${pip[@]}" install --no-index --no-build-isolation .)
installed "pip install . (python/)"
build() {  # python3 -m build, quiet unless it fails
  "$python" -m build --no-isolation "$@" >"$work/build.log" 2>&1 \
    || { cat "$work/build.log" >&2; exit 1; }
}
build --wheel --outdir "$work/dist" .
"$python" scripts/python_package_check.py --wheel "$work"/dist/*.whl
"${pip[@]}" install --no-index --no-deps "$work"/dist/*.whl
installed "the wheel"
# The source distribution must hold all that the build needs: build makes
# it, then a wheel from it alone.
build --outdir "$work/sdist" .
"$python" scripts/python_package_check.py --wheel "$work"/sdist/*.whl
echo "python_package: the source distribution builds the same wheel"
echo "python_package: passed in $((SECONDS - start)) s"
