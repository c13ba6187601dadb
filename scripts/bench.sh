#!/bin/bash
# Benchmarks, all in one run: our engine against every peer on x86-64
# (Google Benchmark) and on 32-bit x86 (own harness), tiger160.dll under
# wine (32-bit) and wine64 (64-bit), GetHash end to end on a 1 GiB cached file beside `rhash --tiger`,
# the peak memory of tiger160sum, and keeping lists, text and stamped.
# Writes bench/results.md and bench/results.png.
#   scripts/bench.sh           full run (a few minutes)
#   scripts/bench.sh --quick   seconds, small files; writes build/bench-smoke/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

quick=0
[ "${1:-}" = --quick ] && quick=1
if [ $quick = 1 ]; then
    out=build/bench-smoke
    reps=1 e2ereps=1 gbtime=0.001 batch=1 bigsize=$((8 << 20)) smallsize=$((1 << 20))
else
    out=bench
    reps=15 e2ereps=5 gbtime=0.05 batch=30 bigsize=$((1 << 30)) smallsize=$((1 << 20))
fi
work=build/bench-work
mkdir -p "$out" "$work"

# Every measuring process runs on one and the same CPU: programs compared
# across processes (the 32-bit peers, the DLL under wine) then meet the same
# conditions. Unpinned, a process that lands on a busier core runs a quarter
# slower throughout, which decides a ratio more than the code does.
cpu=$(( $(nproc) - 1 ))
pin=(taskset -c "$cpu")

scripts/deps.sh native i386 windows windows64 bench
for preset in bench bench-i386 bench-windows bench-windows64; do
    cmake --preset "$preset" > /dev/null
    cmake --build --preset "$preset" -j "$(nproc)"
done
export WINEDEBUG=-all

echo "== x86-64: engine and peers (Google Benchmark)"
"${pin[@]}" build/bench/bin/bench_peers --reps=$reps --benchmark_min_time=$gbtime --benchmark_enable_random_interleaving=true \
    --data="$work/x86-64.tsv" | tee "$work/x86-64.txt"

# Right after the x86-64 run, whose peers it is compared with, as the 32-bit
# DLL follows the i386 run.
echo "== tiger160.dll under wine64"
# 64-bit wine needs a 64-bit prefix of its own.
wine64() { WINEARCH=win64 WINEPREFIX=${TIGER160_WINEPREFIX:-$HOME/.wine64} "${pin[@]}" /usr/lib/wine/wine64 "$@"; }
winpath64() { wine64 winepath.exe -w "$1" | tr -d '\r'; }
if [ ! -f "${TIGER160_WINEPREFIX:-$HOME/.wine64}/system.reg" ]; then
    WINEDLLOVERRIDES="mscoree,mshtml=" wine64 wineboot -i
    WINEPREFIX=${TIGER160_WINEPREFIX:-$HOME/.wine64} /usr/lib/wine/wineserver -w
fi
wine64 build/bench-windows64/bin/bench_dll.exe --reps=$reps --batch-ms=$batch --dir="$(winpath64 "$work")" \
    --peers="$(winpath64 "$work/x86-64.tsv")" --data="$(winpath64 "$work/wine64.tsv")" | tee "$work/wine64.txt"

echo "== i386: engine and peers (own harness)"
"${pin[@]}" build/bench-i386/bin/bench_harness --reps=$reps --batch-ms=$batch --data="$work/i386.tsv" | tee "$work/i386.txt"

echo "== placements: the compression at deliberately different addresses, beside the peers"
"${pin[@]}" build/bench/bin/bench_placement --reps=$reps --batch-ms=$batch | tee "$work/placement-x86-64.txt"
"${pin[@]}" build/bench-i386/bin/bench_placement --reps=$reps --batch-ms=$batch | tee "$work/placement-i386.txt"

echo "== tiger160.dll under wine"
"${pin[@]}" wine build/bench-windows/bin/bench_dll.exe --reps=$reps --batch-ms=$batch --dir="$(winepath -w "$work")" \
    --peers="$(winepath -w "$work/i386.tsv")" --data="$(winepath -w "$work/wine.tsv")" | tee "$work/wine.txt"

echo "== end to end on a cached file of $bigsize bytes"
big=$work/big.bin small=$work/small.bin
[ "$(stat -c %s "$big" 2>/dev/null || echo 0)" = "$bigsize" ] || head -c "$bigsize" /dev/urandom > "$big"
head -c "$smallsize" /dev/urandom > "$small"
cat "$big" > /dev/null  # into the page cache
"${pin[@]}" build/bench/bin/bench_e2e --file="$big" --plugin=build/bench/bin/libtiger160.so --host=build/bench/bin/tiger160sum \
    --reps=$e2ereps --data="$work/e2e.tsv" |
    tee "$work/e2e.txt"

echo "== peak memory of tiger160sum"
peak() { /usr/bin/time -v build/bench/bin/tiger160sum "$1" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'; }
rss_small=$(peak "$small") rss_big=$(peak "$big")
diff_kib=$((rss_big - rss_small))
verdict=$([ ${diff_kib#-} -lt 1024 ] && echo "differ by less than 1 MiB" || echo "differ by 1 MiB or more")
echo "small $rss_small KiB, big $rss_big KiB: $verdict"

echo "== check mode beside sha1sum -c and rhash -c"
scripts/bench-check.sh $([ $quick = 1 ] && echo --quick) "$work" | tee "$work/check.txt"

echo "== many small files beside xargs sha1sum and rhash -r"
scripts/bench-small.sh $([ $quick = 1 ] && echo --quick) "$work" | tee "$work/small.txt"

echo "== the engine's lanes in memory beside its single stream"
"${pin[@]}" build/bench/bin/bench_lanes --reps=$reps | tee "$work/lanes-engine.txt"

echo "== files in lanes beside the earlier build and rhash -r"
scripts/bench-lanes.sh $([ $quick = 1 ] && echo --quick) "$work" | tee "$work/lanes.txt"

echo "== keeping lists: --files0-from, --update, --audit beside -r"
scripts/bench-lists.sh $([ $quick = 1 ] && echo --quick) "$work" | tee "$work/lists.txt"

# Not in the smoke run (--quick) until the tool reads stamped lists
# everywhere; scripts/bench-stamps.sh --quick runs alone meanwhile.
if [ $quick = 0 ]; then
    echo "== stamped lists: -u, --audit and reading beside text lists"
    scripts/bench-stamps.sh "$work" | tee "$work/stamps.txt"
fi

section() { sed -n "/^$1/,\$p" "$2"; }
{
    echo "# Benchmark results"
    echo
    echo "Written by \`scripts/bench.sh\`$([ $quick = 1 ] && echo ' --quick (smoke run, not figures)') on $(date -u '+%Y-%m-%d %H:%M UTC')."
    echo
    echo "- Machine: $(lscpu | awk -F': *' '/^Model name/ {print $2; exit}'), $(nproc) cores, $(uname -sr)"
    echo "- Compilers: $(g++ --version | head -1) (x86-64), $(i686-linux-gnu-g++ --version | head -1) (32-bit x86); $(i686-w64-mingw32-g++-posix --version | head -1) and $(x86_64-w64-mingw32-g++-posix --version | head -1) for the DLLs; $(wine --version)"
    echo "- Bulk compression paths chosen: x86-64 \`x64-bmi1\`, 32-bit \`x86-sse2\` (both builds and the DLL)."
    echo "- Peers are Debian's packages, called as black boxes. MB/s = 10^6 bytes per second; cycles/B from the"
    echo "  measured core clock. Each figure is the median of $reps repetitions, the implementations taking turns;"
    echo "  every measuring process pinned to CPU $cpu."
    echo
    echo "## x86-64"
    section "x86-64, Google Benchmark" "$work/x86-64.txt"
    echo
    echo "## 32-bit x86 (Linux)"
    section "i386, own harness" "$work/i386.txt"
    echo
    echo "## Placements"
    echo
    echo "\`bench_placement\`: the same compression body linked at four more placements (padding before the"
    echo "body and before a copy of the S-boxes), each called with the stack shifted so the key-schedule buffer"
    echo "lands at other offsets; all take turns with the peers (whole messages of the same size) in one process."
    section "x86-64 placements" "$work/placement-x86-64.txt"
    echo
    section "i386 placements" "$work/placement-i386.txt"
    echo
    echo "## tiger160.dll under wine"
    echo
    echo "GetHash is called through LoadLibraryA/GetProcAddress on a cached file of each size (two openings,"
    echo "4,096-byte reads through wine); the engine row is the same engine linked into the benchmark program"
    echo "with the DLL's compiler flags, on the same bytes in memory. Peers: the 32-bit Linux run above."
    section "32-bit Windows DLL under wine" "$work/wine.txt"
    echo
    echo "## tiger160.dll under wine64"
    echo
    echo "The 64-bit DLL, measured as the 32-bit one above (its x86-64 path entered through the Win64 entry);"
    echo "peers: the x86-64 run above."
    section "64-bit Windows DLL under wine64" "$work/wine64.txt"
    echo
    echo "## End to end"
    section "End to end" "$work/e2e.txt"
    echo
    echo "## Memory"
    echo
    echo "Peak resident size of \`tiger160sum\` (\`/usr/bin/time -v\`): $rss_small KiB on a $((smallsize >> 20)) MiB file,"
    echo "$rss_big KiB on a $((bigsize >> 20)) MiB file: $verdict ($diff_kib KiB)."
    echo
    echo "## Check mode"
    echo
    section "Check mode" "$work/check.txt"
    echo
    echo "## Many small files"
    echo
    section "Many small files" "$work/small.txt"
    echo
    echo "## Lanes"
    echo
    echo "\`bench_lanes\`: as many 1 MiB messages as each lanes path carries, compressed side by side in memory,"
    echo "taking turns with the single-stream path over the same bytes; time stamp counter ticks per round per"
    echo "message (this counter runs at the nominal clock, not the core's)."
    echo
    echo '```'
    cat "$work/lanes-engine.txt"
    echo '```'
    echo
    section "Files in lanes" "$work/lanes.txt"
    echo
    echo "## Keeping lists"
    echo
    section "Keeping lists" "$work/lists.txt"
    echo
    if [ $quick = 0 ]; then
        echo "## Stamped lists"
        echo
        section "Stamped lists" "$work/stamps.txt"
        echo
    fi
    echo "![throughput against message size](results.png)"
} > "$out/results.md"

# The plot: MB/s against message size, one line per implementation; left
# x86-64 (Linux and the 64-bit DLL under wine64), right 32-bit x86 (Linux
# i686 and the DLL under wine). Ours drawn bold.
rm -f "$work"/plot-*.dat
plotlines() {  # plotlines TARGET...: the gnuplot plot clauses for these targets
    local clauses=() f impl ours n
    for f in "$@"; do
        while IFS=$'\t' read -r impl ours; do
            # The DLLs' tables repeat the peers of the Linux runs.
            case $f in wine|wine64) [ "$ours" = 0 ] && continue ;; esac
            n=$(ls "$work"/plot-*.dat 2>/dev/null | wc -l)
            awk -F'\t' -v impl="$impl" '$2 == impl {print $4, $4 / $5 / 1e6}' "$work/$f.tsv" | sort -n > "$work/plot-$n.dat"
            clauses+=("\"$work/plot-$n.dat\" using 1:2 with linespoints lw $([ "$ours" = 1 ] && echo 3 || echo 1) title \"$f: $impl\"")
        done < <(awk -F'\t' '!seen[$2]++ {print $2 "\t" $3}' "$work/$f.tsv")
    done
    (IFS=,; echo "${clauses[*]}")
}
left=$(plotlines x86-64 wine64)
right=$(plotlines i386 wine)
gnuplot <<GNUPLOT
set terminal pngcairo size 1400,600 font ",10"
set output "$out/results.png"
set multiplot layout 1,2 title "Tiger throughput against message size (median of $reps, $(lscpu | awk -F': *' '/^Model name/ {print $2; exit}'))"
set logscale x 2
set xtics ("64 B" 64, "1 KiB" 1024, "64 KiB" 65536, "1 MiB" 1048576, "16 MiB" 16777216)
set xlabel "message size"
set ylabel "MB/s"
set yrange [0:*]
set key bottom right
set xrange [48:2.4e7]
set grid
set title "x86-64: Linux, and tiger160.dll under wine64"
plot $left
set title "32-bit x86: Linux i686, and tiger160.dll under wine"
plot $right
unset multiplot
GNUPLOT
rm -f "$big" "$small"
echo "wrote $out/results.md and $out/results.png"
