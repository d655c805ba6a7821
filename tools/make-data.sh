#!/bin/sh
# make-data.sh - regenerates every picture data file under data/ and the
# pictures of them under docs/pictures/.
#
# Usage: tools/make-data.sh [BUILD_DIR]   (default: build), from the
# repository root, after building the tools:
#   cmake --build build --target make_palette make_pictures make_sphere render_sprite preview_globe
# Needs: the Debian packages xplanet-images (the earth photograph) and
# imagemagick (convert: downscaling the earth, PPM to PNG).
set -eu
build=${1:-build}

"$build/make_palette" data/default.pal
"$build/make_pictures" data/default.pal data title end bricks fire earth
"$build/make_sphere" data/sphere.msh

mkdir -p docs/pictures
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
render() {  # NAME OUTPUT [OPTIONS...]
    name=$1 out=$2
    shift 2
    "$build/render_sprite" data/default.pal "data/$name.spr" "$tmp/$out.ppm" "$@"
    convert "$tmp/$out.ppm" -strip "docs/pictures/$out.png"
}
render title title
render title title-grey --grey
render end end
render bricks bricks --repeat 2x2
render fire fire
render earth earth
"$build/preview_globe" data/default.pal data/earth.spr data/sphere.msh "$tmp/globe.ppm"
convert "$tmp/globe.ppm" -strip docs/pictures/globe.png
