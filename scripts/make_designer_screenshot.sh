#!/bin/sh
# Writes docs/designer.png: the designer on the sample orders by client,
# drawn offscreen by the designer tests. Run from the source folder after a build.
set -e
out="$(pwd)/docs/designer.png"
QT_QPA_PLATFORM=offscreen QREP_SCREENSHOT="$out" \
    build/tests/tests_ui --gtest_filter=DesignerShotTest.DrawsTheSampleWithItsBandsAndInspector
echo "wrote $out"
