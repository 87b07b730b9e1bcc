#!/usr/bin/env python3
"""Fits the voice duration model of src/speech/voice_pace.cpp.

    scripts/voice_sync.sh --fit > fit.tsv
    bench/voice_fit.py < fit.tsv

Reads rows of: list, speed, word gap, trimmed voice seconds, features (comma-separated, in the
order of VOICE_FEATURE_NAMES), segment. At each speed, the weights of the letters, words and
pauses are fitted by least squares on the shipped phrases alone; then the extra cost of other
alphabets, digits, capitals and symbols (which the shipped phrases hardly hold) is fitted on the
calibration list's remainders. The word gap's cost at the slowest speed is fitted on the
shipped phrases with more than one word. Prints the table and constants to paste, and the fit's
error. Standard library only.
"""
import statistics
import sys

NAMES = ["constant", "vowel", "vowel_run", "consonant", "other_letter", "word", "clause_break",
         "sentence_break", "digit", "capitals", "symbol"]
BASE = [0, 1, 2, 3, 5, 6, 7]
EXTRA = [4, 8, 9, 10]
WORD = NAMES.index("word")


def least_squares(rows, values, ridge=1e-3):
    """Solves (X'X + ridge I) w = X'y by Gauss-Jordan elimination with partial pivoting."""
    k = len(rows[0])
    a = [[sum(r[i] * r[j] for r in rows) + (ridge if i == j else 0) for j in range(k)]
         for i in range(k)]
    b = [sum(r[i] * v for r, v in zip(rows, values)) for i in range(k)]
    for c in range(k):
        p = max(range(c, k), key=lambda r: abs(a[r][c]))
        a[c], a[p], b[c], b[p] = a[p], a[c], b[p], b[c]
        for r in range(k):
            if r != c:
                f = a[r][c] / a[c][c]
                for j in range(c, k):
                    a[r][j] -= f * a[c][j]
                b[r] -= f * b[c]
    return [b[i] / a[i][i] for i in range(k)]


def main():
    runs = []
    for line in sys.stdin:
        fields = line.rstrip("\n").split("\t")
        if len(fields) < 6:
            continue
        runs.append({"list": fields[0], "speed": int(fields[1]), "gap": int(fields[2]),
                     "seconds": float(fields[3]),
                     "features": [float(x) for x in fields[4].split(",")],
                     "segment": "\t".join(fields[5:])})
    speeds = sorted({r["speed"] for r in runs if r["gap"] == 0})
    table = {}
    report = []
    for speed in speeds:
        plain = [r for r in runs if r["speed"] == speed and r["gap"] == 0]
        shipped = [r for r in plain if r["list"] == "shipped"]
        calibration = [r for r in plain if r["list"] == "calibration"]
        base = least_squares([[r["features"][k] for k in BASE] for r in shipped],
                             [r["seconds"] for r in shipped])
        weights = [0.0] * len(NAMES)
        for w, k in zip(base, BASE):
            weights[k] = w
        remainders = [r["seconds"] - sum(w * f for w, f in zip(weights, r["features"]))
                      for r in calibration]
        extra = least_squares([[r["features"][k] for k in EXTRA] for r in calibration],
                              remainders)
        for w, k in zip(extra, EXTRA):
            weights[k] = w
        table[speed] = weights
        for name, rows in (("shipped", shipped), ("calibration", calibration)):
            errors = sorted(abs(sum(w * f for w, f in zip(weights, r["features"])) - r["seconds"])
                            for r in rows)
            report.append(f"// {speed} wpm, {name}: |error| median "
                          f"{statistics.median(errors):.3f} s, worst {errors[-1]:.3f} s")

    slowest = speeds[0]
    plain = {r["segment"]: r["seconds"] for r in runs
             if r["speed"] == slowest and r["gap"] == 0 and r["list"] == "shipped"}
    gap_rows, gap_values = [], []
    for r in runs:
        words = r["features"][WORD]
        if r["gap"] > 0 and r["list"] == "shipped" and words > 1 and r["segment"] in plain:
            gap_rows.append([1.0, float(r["gap"])])
            gap_values.append((r["seconds"] - plain[r["segment"]]) / (words - 1))
    gap_base, gap_unit = least_squares(gap_rows, gap_values, 0.0)

    print("constexpr std::array VOICE_MODEL = {")
    for speed in speeds:
        print("    SpeedRow { %d, { %s } }," % (speed, ", ".join("%.4f" % w for w in table[speed])))
    print("};")
    print("constexpr double GAP_BASE_SECONDS = %.3f;" % gap_base)
    print("constexpr double GAP_SECONDS_PER_UNIT = %.4f;" % gap_unit)
    print("\n".join(report))


if __name__ == "__main__":
    main()
