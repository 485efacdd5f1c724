# Turns a Google Benchmark program's JSON output into RESULT lines, for the figures bench/figures lists
# for that program. A figure whose benchmark did not run, or failed, gives a "not measured" line instead.
#   awk -v program=NAME -f bench/gbench_results.awk bench/figures OUTPUT.json
BEGIN { FS = "|" }

function trim_name(name) {
    sub(/\/.*/, "", name)
    return name
}

function seconds_per(unit) {
    if (unit == "ns") return 1e-9
    if (unit == "us") return 1e-6
    if (unit == "ms") return 1e-3
    return 1
}

function plain(v) {
    if (v < 0) return "-" plain(-v)
    if (v >= 1000) return sprintf("%.0f", v)
    if (v >= 10) return sprintf("%.1f", v)
    if (v >= 1) return sprintf("%.2f", v)
    return sprintf("%.3g", v)
}

# The value of one benchmark's field, in the figure's scale; "" when it is not there.
function value_of(bench, field, scale) {
    if (!((bench, field) in got) || ((bench, "error_occurred") in got)) return ""
    if (field == "real_time" || field == "cpu_time") return got[bench, field] * seconds_per(got[bench, "time_unit"]) * scale
    return got[bench, field] * scale
}

FNR == NR {
    if ($0 ~ /^#/ || NF < 9 || $1 != program) next
    figures[++count] = $0
    next
}

# One "key": value line of the JSON output.
/^ *"[^"]+": / {
    line = $0
    sub(/^ *"/, "", line)
    key = line
    sub(/".*/, "", key)
    val = line
    sub(/^[^"]*": */, "", val)
    sub(/,$/, "", val)
    gsub(/"/, "", val)
    if (key == "name") {
        current = trim_name(val)
    } else if (current != "") {
        got[current, key] = val
    }
}

END {
    for (i = 1; i <= count; ++i) {
        split(figures[i], f, "|")
        bench = f[2]
        if (index(bench, "-") > 0) {
            split(bench, pair, "-")
            a = value_of(pair[1], f[3], f[4])
            b = value_of(pair[2], f[3], f[4])
            v = (a == "" || b == "") ? "" : a - b
        } else {
            v = value_of(bench, f[3], f[4])
        }
        if (v == "") {
            print "not measured: " f[6] " (" program " " bench ")"
            continue
        }
        # A peer value "=NAME" is that benchmark's value of the same field, measured in the same run.
        peer = f[9]
        if (substr(peer, 1, 1) == "=") {
            p = value_of(substr(peer, 2), f[3], f[4])
            peer = p == "" ? "-" : plain(p)
        }
        print "RESULT|" f[6] "|" plain(v) "|" f[5] "|" f[7] "|" f[8] "|" peer
    }
}
