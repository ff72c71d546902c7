#!/bin/sh
# Draws time against N, log-log, for each generator and its floor, from the
# figures bench_generators writes.
#   sh bench/plot.sh RESULTS.tsv OUTPUT.png
set -eu
results=${1:?results file}
output=${2:?output png}

gnuplot <<GNUPLOT
set terminal pngcairo size 900,600 font "sans,11"
set output "$output"
set datafile separator "\t"
set logscale xy
set format x "%.0s%c"
set xlabel "Sales in the database (N)"
set ylabel "Time (s), median of the runs"
set title "Script generation against the database's own cost (floor)"
set key top left
set grid
# One generator's rows, in the order of N.
rows(name) = sprintf("< awk -F'\\t' '\$1 == \"%s\"' '$results' | sort -t'\\t' -k2,2n", name)
plot rows("cents") using 2:3 with linespoints lw 2 pt 7 lc rgb "#1f77b4" title "cents", \
     rows("cents") using 2:4 with linespoints lw 1 dt 2 pt 6 lc rgb "#1f77b4" title "cents floor", \
     rows("missing records") using 2:3 with linespoints lw 2 pt 5 lc rgb "#d62728" title "missing records", \
     rows("missing records") using 2:4 with linespoints lw 1 dt 2 pt 4 lc rgb "#d62728" title "missing records floor", \
     rows("duplicates") using 2:3 with linespoints lw 2 pt 9 lc rgb "#2ca02c" title "duplicates", \
     rows("duplicates") using 2:4 with linespoints lw 1 dt 2 pt 8 lc rgb "#2ca02c" title "duplicates floor"
GNUPLOT
echo "Plot written to $output"
