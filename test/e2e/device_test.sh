#!/usr/bin/env bash
# One pass of quillet.exe under Wine: the device, its network adapters and
# addresses, its processor, video controller and disk parts and its mount
# points that the reference server receives agree with what Wine's own wmic
# and reg report for this machine.
source "$(dirname "$0")/refserver_lib.sh"

e2e_setup device
e2e_trust_ca
e2e_start_server tls
e2e_make_agent

# The independent reader: wmic's /value lines (UTF-16) and reg query.
# A loaded machine can leave wmic without an answer: asked once more then,
# and no answer is a failed set-up.
wmic_values() {
    local raw=$E2E_DIR/wmic.raw
    e2e_wine_to "wmic $*" "$raw" wmic "$@" /value
    iconv -f UTF-16LE -t UTF-8 <"$raw" 2>/dev/null | tr -d '\r' | sed 's/^\xef\xbb\xbf//'
}
wmic_values computersystem get Name,Manufacturer,Model,TotalPhysicalMemory >"$E2E_DIR/cs.txt"
wmic_values path Win32_ComputerSystemProduct get UUID >"$E2E_DIR/product.txt"
wmic_values bios get SerialNumber,Manufacturer,SMBIOSBIOSVersion,ReleaseDate >"$E2E_DIR/bios.txt"
wmic_values os get Caption,Version,OSArchitecture >"$E2E_DIR/os.txt"
wmic_values path Win32_NetworkAdapterConfiguration get Description,MACAddress,IPAddress,IPEnabled \
    >"$E2E_DIR/nics.txt"
wmic_values cpu get Name,NumberOfCores >"$E2E_DIR/cpu.txt"
wmic_values path Win32_VideoController get Name,DriverVersion >"$E2E_DIR/video.txt"
wmic_values diskdrive get Model,SerialNumber,Size >"$E2E_DIR/disks.txt"
wmic_values logicaldisk get Name,DriveType,Size >"$E2E_DIR/logical.txt"
e2e_wine_to "reg query of the version key" "$E2E_DIR/reg.raw" \
    reg query 'HKLM\Software\Microsoft\Windows NT\CurrentVersion'
tr -d '\r' <"$E2E_DIR/reg.raw" >"$E2E_DIR/reg.txt"

e2e_agent
grep -q '"job_queued":true' "$E2E_OUT" || e2e_fail "no delivery: $(cat "$E2E_OUT")"
[ "$(e2e_count received)" -eq 1 ] || e2e_fail "expected one delivered record, got $(e2e_count received)"
identity=$(tr -d '\r\n' <"$E2E_DIR/quillet.conf")

"$E2E_PY" - "$E2E_DIR" "$identity" "$E2E_STATE"/received/* <<'PY' ||
import json, math, re, sys

where, identity, record = sys.argv[1:4]


def wmic(name):
    """The first object of one wmic answer: Name=value lines, or (as Wine's
    wmic prints) a header row over one row of aligned columns."""
    table = {}
    lines = [l.rstrip() for l in open(f"{where}/{name}.txt", encoding="utf-8", errors="replace")
             if l.strip()]
    if lines and "=" in lines[0]:
        for line in lines:
            k, _, v = line.partition("=")
            table.setdefault(k.strip(), v.strip())
    elif len(lines) >= 2:
        header, row = lines[0], lines[1]
        starts = [m.start() for m in re.finditer(r"\S+", header)]
        names = header.split()
        for n, s in enumerate(starts):
            end = starts[n + 1] if n + 1 < len(starts) else len(row)
            table[names[n]] = row[s:end].strip()
    return table


cs, product, bios, os_ = wmic("cs"), wmic("product"), wmic("bios"), wmic("os")
reg_file = f"{where}/reg.txt"

reg = {}
for line in open(reg_file, encoding="utf-8", errors="replace"):
    m = re.match(r"\s+(\S+)\s+REG_\w+\s+(.*)$", line)
    if m:
        reg[m.group(1)] = m.group(2).strip()

doc = json.load(open(record))
payload = doc["devices"][0]
dev = payload["device"]
target = payload["target"]
errors = []

def check(what, got, want):
    if got != want:
        errors.append(f"{what}: delivered {got!r}, the machine reports {want!r}")

if not cs.get("Name") or not os_.get("Version"):
    errors.append(f"wmic answered nothing useful: {cs} {os_}")
check("name", dev.get("name", "").split(".")[0].upper(), cs.get("Name", "").upper())
check("manufacturer", dev.get("manufacturer"), cs.get("Manufacturer"))
check("model", dev.get("hardware"), cs.get("Model"))
check("serial", dev.get("serial_no", ""), bios.get("SerialNumber", "").upper())
uuid = product.get("UUID", "")
g = uuid.split("-")
if len(g) == 5:
    swap = lambda h: "".join(reversed([h[j:j + 2] for j in range(0, len(h), 2)]))
    uuid = "-".join([swap(g[0]), swap(g[1]), swap(g[2]), g[3], g[4]])
check("uuid", dev.get("uuid"), uuid.upper())
check("bios version", dev.get("bios_version"), bios.get("SMBIOSBIOSVersion"))
check("bios vendor", dev.get("bios_vendor"), bios.get("Manufacturer"))
rd = bios.get("ReleaseDate", "")
if len(rd) >= 8:
    check("bios date", dev.get("bios_release_date"), f"{rd[0:4]}-{rd[4:6]}-{rd[6:8]}")
check("os", dev.get("os"), os_.get("Caption"))
version = os_.get("Version", "")
ubr = reg.get("UBR")
if ubr and not version.endswith("." + ubr):
    version = version + "." + ubr
check("os version", dev.get("osverno"), version)
check("os type", dev.get("ostype"), 2 if "64" in os_.get("OSArchitecture", "") else 1)
mem = int(cs.get("TotalPhysicalMemory", "0") or 0) // 1048576
check("memory", dev.get("memory"), int(math.ceil(mem / 256.0)) * 256)
check("tool", target.get("tool"), "agent")
check("level", target.get("level"), 2)
check("type", target.get("type"), "windows")
check("job_id", target.get("job_id"), identity)
scores = target.get("discovery_scores") or {}
for key in ["device.name", "device.manufacturer", "device.hardware",
            "device.uuid", "device.os", "device.osrverno"]:
    check("score " + key, scores.get(key), "ok")
# The memory-module read merges into the memory score too: Wine's
# Win32_PhysicalMemory has no module with a serial and part number, so that
# read is "partial".
check("score device.memory", scores.get("device.memory"), "partial")

def wmic_rows(name):
    """Every object of one wmic answer: blocks of Name=value lines, or rows of
    aligned columns under a header row."""
    lines = [l.rstrip() for l in open(f"{where}/{name}.txt", encoding="utf-8", errors="replace")]
    rows = []
    if any("=" in l for l in lines if l.strip()) and "=" in next(l for l in lines if l.strip()):
        row = {}
        for line in lines + [""]:
            if not line.strip():
                if row:
                    rows.append(row)
                row = {}
                continue
            k, _, v = line.partition("=")
            row[k.strip()] = v.strip()
        return rows
    lines = [l for l in lines if l.strip()]
    if not lines:
        return rows
    header = lines[0]
    starts = [m.start() for m in re.finditer(r"\S+", header)]
    names = header.split()
    for line in lines[1:]:
        row = {}
        for n, s in enumerate(starts):
            end = starts[n + 1] if n + 1 < len(starts) else len(line)
            row[names[n]] = line[s:end].strip()
        rows.append(row)
    return rows


def true(text):
    return text.strip().upper() in ("TRUE", "-1")


nics = wmic_rows("nics")
want_macs = sorted(r["MACAddress"] for r in nics if r.get("MACAddress"))
check("hardware addresses", sorted(m.get("macaddress") for m in payload.get("macs", [])),
      want_macs)
want_ips = []
for r in nics:
    if true(r.get("IPEnabled", "")):
        want_ips += re.findall(r'"([^"]+)"', r.get("IPAddress", ""))
got_ips = [ip.get("ipaddress") for ip in payload.get("ips", [])]
check("addresses", sorted(got_ips), sorted(want_ips))
for ip in payload.get("ips", []):
    if not ip.get("tag"):
        errors.append(f"address without its adapter: {ip}")
v4 = [ip for ip in want_ips if "." in ip]
if not v4:
    errors.append("wmic reports no IPv4 address")
subnets = payload.get("subnets", [])
if v4 and not subnets:
    errors.append("no subnet delivered")

parts = payload.get("parts", [])
def parts_of(kind):
    return [p for p in parts if p.get("type") == kind]

cpus = wmic_rows("cpu")
check("processor parts", [p.get("name") for p in parts_of("CPU")], [r.get("Name") for r in cpus])
check("processor cores", [p.get("cores", 0) for p in parts_of("CPU")],
      [int(r.get("NumberOfCores") or 0) for r in cpus])
check("video controller parts", [p.get("name") for p in parts_of("GPU")],
      [r.get("Name") for r in wmic_rows("video")])
check("video driver", [p.get("firmware") for p in parts_of("GPU")],
      [r.get("DriverVersion") for r in wmic_rows("video")])
disks = {}
for r in wmic_rows("disks"):
    if r.get("Size"):
        disks[(r.get("Model", "").strip(), r.get("SerialNumber", "").strip())] = \
            int(r["Size"]) // 1048576 // 1024
got_disks = {(p.get("name"), p.get("serial_no", "")): p.get("hddsize", 0)
             for p in parts_of("HDD")}
check("disk parts", got_disks, disks)
if not disks:
    errors.append("wmic reports no disk")

want_mounts = {r["Name"]: int(r.get("Size") or 0) // 1048576 for r in wmic_rows("logical")
               if r.get("Name") and r.get("DriveType") in ("3", "4", "5")}
got_mounts = {m.get("mountpoint"): m.get("capacity", 0) for m in payload.get("mountpoints", [])}
check("mount points", got_mounts, want_mounts)
if not want_mounts:
    errors.append("wmic reports no mount point")
for key in ["network.list", "mountpoints.list", "device.cpucount", "parts.hdd.list"]:
    if scores.get(key) not in ("ok", "partial"):
        errors.append(f"score {key}: {scores.get(key)!r}")

if errors:
    print("\n".join(errors), file=sys.stderr)
    print("wmic:", cs, product, bios, os_, file=sys.stderr)
    print("device:", json.dumps(dev), file=sys.stderr)
    print("target:", json.dumps(target), file=sys.stderr)
    for key in ["macs", "ips", "subnets", "parts", "mountpoints"]:
        print(key + ":", json.dumps(payload.get(key)), file=sys.stderr)
    sys.exit(1)
print(f"device {dev.get('name')}: {dev.get('manufacturer')} {dev.get('hardware')}, "
      f"{dev.get('os')} {dev.get('osverno')}, {dev.get('memory')} MB, uuid {dev.get('uuid')}; "
      f"{len(got_ips)} addresses, {len(parts)} parts, {len(got_mounts)} mount points")
PY
    e2e_fail "the delivered device does not match the machine"

e2e_finish
