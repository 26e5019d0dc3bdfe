#!/usr/bin/python3
"""Write an ICGEM .gfc gravity model as a GeographicLib gravity model
(NAME.egm metadata text + NAME.egm.cof little-endian binary) with a chosen
reference ellipsoid, so that `Gravity -d DIR -n NAME` and
GeographicLib::GravityModel(NAME, DIR) can load it.

Standard library only (runs with /usr/bin/python3).

  gfc2egm.py MODEL.gfc OUTDIR NAME [--ellipsoid wgs84|grs80|default|a,F,GM,omega]
             [--nmax N] [--height-offset Z0] [--tide-to tide_free|zero_tide|mean_tide]
             [--normal-only] [--quiet]

F of a custom ellipsoid is 1/f written as "1/298.257223563" or f itself, or
"J2=108263e-8" (the ellipsoid is then defined by its dynamical form factor).

--normal-only writes the reference ellipsoid's own normal gravitational
field (zonal series, degree 20) as the model, so `Gravity -G` on it prints
the normal gravity vector gamma (GeographicLib's own wgs84/grs80 models are
made the same way).

File format (GeographicLib, GravityModel.cpp/SphericalEngine::coeff::readcoeffs):
  .egm: first line "EGMF-1", then "Key value" lines: Name, Description,
        ReleaseDate, ModelRadius, ModelMass, AngularVelocity, ReferenceRadius,
        ReferenceMass, Flattening | DynamicalFormFactor (exactly one),
        HeightOffset, CorrectionMultiplier, Normalization (full|schmidt),
        ByteOrder (little), ID (exactly 8 characters).
  .cof: the 8-byte ID; then the gravitational set: int32 N, int32 M,
        C[n,m] as float64 in column-major order (m = 0..M, n = m..N:
        (M+1)(2N-M+2)/2 values), S[n,m] for m = 1..M, n = m..N
        (M(2N-M+1)/2 values); then the geoid correction set in the same form
        (here "none": N = M = -1 and no values).  C[0,0] must be 0 in the file:
        GeographicLib adds the 1 (the GM/r term) itself.  Nothing may follow.
"""
import math
import struct
import sys

ELLIPSOIDS = {
    # name: (a, flattening text, GM, omega)
    "wgs84": (6378137.0, "1/298.257223563", 3986004.418e8, 7292115e-11),
    "grs80": (6378137.0, "J2=108263e-8", 3986005e8, 7292115e-11),
    # quendrill's own default normal field (defined by J2)
    "default": (6378136.3, "J2=0.001082636277388", 3.986004415e14, 7.292115e-5),
}

# IERS Conventions (2010) 6.2.2: permanent tide in fully normalized C20
A0H0 = 4.4228e-8 * -0.31460  # direct term (no Love number)
K20 = 0.30190


def die(msg):
    sys.stderr.write("gfc2egm: " + msg + "\n")
    sys.exit(2)


def parse_flattening(text):
    """returns (f or None, J2 or None)"""
    s = text.strip()
    if s.upper().startswith("J2="):
        return None, float(s[3:])
    if "/" in s:
        num, den = s.split("/", 1)
        return float(num) / float(den), None
    return float(s), None


def read_gfc(path, nmax):
    head = {}
    coef = {}
    in_head = True
    with open(path, encoding="ascii", errors="replace") as fh:
        for line in fh:
            tok = line.split()
            if not tok:
                continue
            if in_head:
                if tok[0] == "end_of_head":
                    in_head = False
                elif len(tok) >= 2:
                    head[tok[0]] = tok[1]
                continue
            if tok[0] != "gfc":
                if tok[0] in ("gfct", "trnd", "acos", "asin", "dot"):
                    die("time-variable records (%s) are not handled" % tok[0])
                continue
            n, m = int(tok[1]), int(tok[2])
            if nmax is not None and n > nmax:
                continue
            c = float(tok[3].replace("D", "E").replace("d", "e"))
            s = float(tok[4].replace("D", "E").replace("d", "e"))
            coef[(n, m)] = (c, s)
    if in_head:
        die("no end_of_head in " + path)
    if head.get("norm", "fully_normalized") != "fully_normalized":
        die("only fully normalized models are handled")
    return head, coef


def q0_of(ep):
    """q0 by its series: the closed form ((1+3/e'^2) atan e' - 3/e')/2 cancels badly."""
    s, p = 0.0, ep ** 3
    for j in range(1, 31):
        s += (1 if j % 2 else -1) * 4.0 * j / ((2 * j + 1) * (2 * j + 3)) * p
        p *= ep * ep
    return 0.5 * s


def normal_zonals(a, f, GM, w, nmax=20, J2=None):
    """J_n (n even) of the level ellipsoid, H&M (2-92); e^2 from f."""
    e2 = f * (2 - f)
    b = a * (1 - f)
    E = math.sqrt(a * a - b * b)
    ep = E / b
    m = w * w * a * a * b / GM
    if J2 is None:
        J2 = e2 / 3 * (1 - 2 / 15 * m * ep / q0_of(ep))
    J = {2: J2}
    for n in range(2, nmax // 2 + 1):
        J[2 * n] = ((-1) ** (n + 1) * 3 * e2 ** n / ((2 * n + 1) * (2 * n + 3))
                    * (1 - n + 5 * n * J2 / e2))
    return J


def f_from_J2(a, J2, GM, w):
    """flattening of the level ellipsoid with this J2 (fixed point on e^2)."""
    e2 = 3 * J2
    for _ in range(60):
        f = 1 - math.sqrt(1 - e2)
        b = a * (1 - f)
        ep = math.sqrt(e2 / (1 - e2))
        m = w * w * a * a * b / GM
        e2 = 3 * J2 + 2 / 15 * m * ep / q0_of(ep) * e2
    return 1 - math.sqrt(1 - e2)


def main(argv):
    args = list(argv[1:])
    opts = {"--ellipsoid": "wgs84", "--nmax": None, "--height-offset": "0",
            "--tide-to": None}
    flags = set()
    pos = []
    while args:
        a = args.pop(0)
        if a in opts:
            if not args:
                die("missing value after " + a)
            opts[a] = args.pop(0)
        elif a in ("--normal-only", "--quiet"):
            flags.add(a)
        elif a.startswith("--"):
            die("unknown option " + a)
        else:
            pos.append(a)
    if len(pos) != 3:
        die(__doc__.split("\n\n")[1])
    gfc, outdir, name = pos
    ell = opts["--ellipsoid"]
    if ell.lower() in ELLIPSOIDS:
        a_e, shape, GM_e, w_e = ELLIPSOIDS[ell.lower()]
    else:
        parts = ell.split(",")
        if len(parts) != 4:
            die("--ellipsoid wants a name or a,F,GM,omega")
        a_e, shape, GM_e, w_e = float(parts[0]), parts[1], float(parts[2]), float(parts[3])
    f_e, J2_e = parse_flattening(shape)
    nmax = int(opts["--nmax"]) if opts["--nmax"] is not None else None

    if "--normal-only" in flags:
        f_use = f_e if f_e is not None else f_from_J2(a_e, J2_e, GM_e, w_e)
        J = normal_zonals(a_e, f_use, GM_e, w_e, 20, J2_e)
        N, M = 20, 0
        coef = {(n, 0): (-J[n] / math.sqrt(2 * n + 1), 0.0) for n in J}
        GM_m, a_m = GM_e, a_e
        desc = "normal field of the reference ellipsoid"
        tide = "n/a"
    else:
        head, coef = read_gfc(gfc, nmax)
        GM_m = float(head["earth_gravity_constant"].replace("D", "E"))
        a_m = float(head["radius"].replace("D", "E"))
        N = max(n for n, _ in coef)
        M = max(m for _, m in coef)
        c00 = coef.get((0, 0), (1.0, 0.0))[0]
        if c00 != 1.0:
            # GeographicLib needs C00 = 1 (stored as 0): fold C00 into GM
            GM_m *= c00
            coef = {k: (c / c00, s / c00) for k, (c, s) in coef.items()}
        coef[(0, 0)] = (1.0, 0.0)
        tide = head.get("tide_system", "unknown")
        to = opts["--tide-to"]
        if to is not None and to != tide:
            order = {"tide_free": 0.0, "zero_tide": K20 * A0H0,
                     "mean_tide": (1 + K20) * A0H0}
            if tide not in order or to not in order:
                die("tide conversion needs tide_free/zero_tide/mean_tide")
            c20, s20 = coef[(2, 0)]
            coef[(2, 0)] = (c20 - order[tide] + order[to], s20)
            tide = to
        desc = "%s from %s" % (head.get("modelname", name), gfc)

    ident = (name.upper() + "XXXXXXXX")[:8]
    with open("%s/%s.egm" % (outdir, name), "w", encoding="ascii") as fh:
        fh.write("EGMF-1\n")
        fh.write("# written by gfc2egm.py; tide system %s\n" % tide)
        fh.write("Name %s\n" % name)
        fh.write("Description %s\n" % desc)
        fh.write("ReleaseDate 2024-01-01\n")
        fh.write("ModelRadius %.17g\n" % a_m)
        fh.write("ModelMass %.17g\n" % GM_m)
        fh.write("AngularVelocity %.17g\n" % w_e)
        fh.write("ReferenceRadius %.17g\n" % a_e)
        fh.write("ReferenceMass %.17g\n" % GM_e)
        if f_e is not None:
            fh.write("Flattening %s\n" % shape)
        else:
            fh.write("DynamicalFormFactor %.17g\n" % J2_e)
        fh.write("HeightOffset %s\n" % opts["--height-offset"])
        fh.write("Normalization full\n")
        fh.write("ByteOrder little\n")
        fh.write("ID %s\n" % ident)
    with open("%s/%s.egm.cof" % (outdir, name), "wb") as fh:
        fh.write(ident.encode("ascii"))
        fh.write(struct.pack("<ii", N, M))
        cs = []
        for m in range(M + 1):
            for n in range(m, N + 1):
                c = coef.get((n, m), (0.0, 0.0))[0]
                cs.append(0.0 if (n, m) == (0, 0) else c)
        fh.write(struct.pack("<%dd" % len(cs), *cs))
        ss = [coef.get((n, m), (0.0, 0.0))[1] for m in range(1, M + 1) for n in range(m, N + 1)]
        fh.write(struct.pack("<%dd" % len(ss), *ss))
        fh.write(struct.pack("<ii", -1, -1))  # no geoid correction model
    if "--quiet" not in flags:
        sys.stderr.write("wrote %s/%s.egm(.cof): N=%d M=%d GM=%.10g a=%.10g tide=%s\n"
                         % (outdir, name, N, M, GM_m, a_m, tide))


if __name__ == "__main__":
    main(sys.argv)
