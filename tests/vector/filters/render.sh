#!/bin/sh
# Renders each drawing here with rsvg-convert into the PNG beside it: the expected pictures of
# FilterReferenceTests.cpp come from that independent renderer, and each is looked at by eye
# before it is committed.
set -e
cd "$(dirname "$0")"
for svg in *.svg; do rsvg-convert "$svg" -o "${svg%.svg}.png"; done
