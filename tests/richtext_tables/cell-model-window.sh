#!/bin/sh
# The cell model test over a window of seeds that moves from commit to commit: COUNT seeds from a first seed
# between 1,000 and 100,999 taken from the commit's hash (from the time where there is no git), plus OFFSET (each
# build type its own part of the window), told first.
# Usage: cell-model-window.sh TEST_PROGRAM SOURCE_DIR COUNT OFFSET
set -u
TEST=$1 SRC=$2 COUNT=$3 OFFSET=$4
hash=$(git -C "$SRC" rev-parse HEAD 2>/dev/null) || hash=$(date +%s | md5sum)
first=$((1000 + 0x$(printf %s "$hash" | cut -c1-6) % 100000 + OFFSET))
echo "cell model seeds $first to $((first + COUNT - 1))"
QZ_CELL_MODEL_FIRST_SEED=$first QZ_CELL_MODEL_SEEDS=$COUNT exec "$TEST" --gtest_filter='CellModel.CellsHold*'
