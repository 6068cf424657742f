#!/bin/sh
# Writes docs/preview.png: the preview window on the sample client list,
# drawn offscreen by the window tests. Run from the source folder after a build.
set -e
out="$(pwd)/docs/preview.png"
QT_QPA_PLATFORM=offscreen QREP_SCREENSHOT="$out" \
    build/tests/tests_ui --gtest_filter=PreviewTest.DrawsItsPagesWithThumbnails
echo "wrote $out"
