#!/usr/bin/env python3
"""packager winget on real setup programs (the Windows build's stub): the three manifests
validated against the fields' rules (version.schema.json, defaultLocale.schema.json,
installer.schema.json beside this script), the hash equal to the setup's SHA-256 (signed as
well), the version given by -D, the scope of each privilege, the product code equal to the
Uninstall entry, every state the installer can end with declared, and the refusals.

usage: winget_test.py --packager PACKAGER --bin WIN32_BIN_DIR --source SOURCE_DIR
Exit 77 (skipped) when the Windows build is missing, unless RAV_REQUIRE_WINDOWS_BUILD is set.
"""
import argparse
import hashlib
import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import warnings

import jsonschema
import yaml

HERE = pathlib.Path(__file__).resolve().parent
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


MANIFEST = """\
[product]
name = "Carnet d'été"
id = "LumenCarnet"
version = "${version}"
publisher = "Éditions Lumen"
url = "https://lumen.example/carnet"
copyright = "© 2026 Éditions Lumen"
description = "Notes et carnets, ${version}"
licence_name = "Proprietary"

[setup]
privileges = "${privileges}"

[destination]
folder = "${folder}/Carnet"

[[language]]
code = "fr"
[[language]]
code = "en"
product = "Summer Notebook"

[[file]]
source = "a.txt"

[uninstaller]
[install]
register_uninstall = ${register}
"""


def write_product(folder, privileges):
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "a.txt").write_text("a\n")
    text = MANIFEST.replace("${register}", "true" if privileges == "admin" else "false")
    (folder / "manifest.toml").write_text(text, encoding="utf-8")
    return folder / "manifest.toml"


def load(path):
    with open(path, encoding="utf-8") as f:
        return yaml.safe_load(f)


def validate(document, schema_name, what):
    schema = json.loads((HERE / schema_name).read_text())
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        resolver = jsonschema.RefResolver(base_uri=HERE.as_uri() + "/", referrer=schema)
        try:
            jsonschema.Draft7Validator(schema, resolver=resolver).validate(document)
        except jsonschema.ValidationError as e:
            check(False, f"{what}: {e.message} at {list(e.absolute_path)}")


def installer_states(source):
    """Every failure state the installer's code names (constexpr int32_t State... = N)."""
    states = set()
    for path in (source / "installer").rglob("*.cpp"):
        for m in re.finditer(r"constexpr\s+int32_t\s+State\w+\s*=\s*(-?\d+)", path.read_text(errors="replace")):
            if int(m.group(1)) != 0:
                states.add(int(m.group(1)))
    return states


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--packager", required=True)
    parser.add_argument("--bin", required=True)
    parser.add_argument("--source", required=True)
    args = parser.parse_args()
    stub = pathlib.Path(args.bin) / "installer.exe"
    uninstaller = pathlib.Path(args.bin) / "uninstall.exe"
    if not stub.exists() or not uninstaller.exists():
        if os.environ.get("RAV_REQUIRE_WINDOWS_BUILD", "0") not in ("", "0"):
            print("the Windows build is missing in", args.bin)
            return 1
        print("skipped: the Windows build is missing")
        return 77
    packager = args.packager
    work = pathlib.Path(tempfile.mkdtemp(prefix="winget-test-"))
    build_common = ["--stub", str(stub), "--uninstaller", str(uninstaller), "--fast", "--quiet"]

    for privileges, folder_macro in (("admin", "#Program Files#"), ("user", "#LocalAppData#")):
        product = work / privileges
        manifest = write_product(product, privileges)
        setup = product / "setup.exe"
        defines = [f"-Dversion=3.10", "-D", f"privileges={privileges}", "-D", f"folder={folder_macro}"]
        r = run([packager, "build", str(manifest), "-o", str(setup)] + build_common + defines)
        check(r.returncode == 0, f"{privileges}: build with -D: {r.stderr}")
        if r.returncode:
            continue
        out = product / "winget"
        r = run([packager, "winget", str(setup), "--id", "Lumen.Carnet", "-o", str(out),
                 "--manifest", str(manifest), "--url", "https://lumen.example/dl/setup.exe"] + defines)
        check(r.returncode == 0, f"{privileges}: winget: {r.stderr}")
        if r.returncode:
            continue
        version = load(out / "Lumen.Carnet.yaml")
        locale = load(out / "Lumen.Carnet.locale.fr-FR.yaml")
        installer = load(out / "Lumen.Carnet.installer.yaml")
        validate(version, "version.schema.json", f"{privileges}: version manifest")
        validate(locale, "defaultLocale.schema.json", f"{privileges}: locale manifest")
        validate(installer, "installer.schema.json", f"{privileges}: installer manifest")

        # The version as -D gave it, a text in all three (3.10, not the number 3.1).
        for name, doc in (("version", version), ("locale", locale), ("installer", installer)):
            check(doc.get("PackageVersion") == "3.10", f"{privileges}: {name} PackageVersion {doc.get('PackageVersion')!r}")
            check(doc.get("PackageIdentifier") == "Lumen.Carnet", f"{privileges}: {name} identifier")
        check(version.get("DefaultLocale") == "fr-FR", f"{privileges}: DefaultLocale {version.get('DefaultLocale')}")
        check(locale.get("Publisher") == "Éditions Lumen", f"{privileges}: Publisher {locale.get('Publisher')!r}")
        check(locale.get("PackageName") == "Carnet d'été", f"{privileges}: PackageName {locale.get('PackageName')!r}")
        check(locale.get("ShortDescription") == "Notes et carnets, 3.10", f"{privileges}: ShortDescription")
        check(locale.get("License") == "Proprietary", f"{privileges}: License")
        check(locale.get("Copyright") == "© 2026 Éditions Lumen", f"{privileges}: Copyright {locale.get('Copyright')!r}")

        digest = hashlib.sha256(setup.read_bytes()).hexdigest().upper()
        check(installer["Installers"][0]["InstallerSha256"].upper() == digest, f"{privileges}: hash")
        check(installer["Installers"][0]["InstallerUrl"] == "https://lumen.example/dl/setup.exe", f"{privileges}: url")
        check(installer["InstallerType"] == "exe", f"{privileges}: type")
        check(installer["UpgradeBehavior"] == "install", f"{privileges}: upgrade behaviour")
        switches = installer["InstallerSwitches"]
        check(switches.get("Silent") == "/Q" and switches.get("SilentWithProgress") == "/Q", f"{privileges}: quiet switches")
        check(switches.get("InstallLocation") == '/D="<INSTALLPATH>"', f"{privileges}: {switches.get('InstallLocation')}")
        check(switches.get("Log") == '/L="<LOGPATH>"', f"{privileges}: {switches.get('Log')}")

        codes = {c["InstallerReturnCode"]: c["ReturnResponse"] for c in installer["ExpectedReturnCodes"]}
        check(len(codes) == len(installer["ExpectedReturnCodes"]), f"{privileges}: a code declared twice")
        for code, response in ((-2, "rebootRequiredToFinish"), (1618, "installInProgress"),
                               (1638, "downgrade"), (1639, "invalidParameter"), (11, "diskFull"),
                               (12, "insufficientMemory"), (-1, "contactSupport")):
            check(codes.get(code) == response, f"{privileges}: code {code} is {codes.get(code)}, not {response}")
        missing = installer_states(pathlib.Path(args.source)) - set(codes)
        check(not missing, f"{privileges}: states of the installer not declared: {sorted(missing)}")
        check(-2 not in installer.get("InstallerSuccessCodes", []), f"{privileges}: -2 hidden as a plain success")

        if privileges == "admin":
            check(installer.get("Scope") == "machine", "admin: Scope")
            check(installer.get("ElevationRequirement") == "elevatesSelf", "admin: elevation")
            # The Uninstall entry is named by the product's id in every language; each
            # language's name is listed with it.
            check(installer.get("ProductCode") == "LumenCarnet", f"admin: ProductCode {installer.get('ProductCode')!r}")
            names = [e.get("DisplayName") for e in installer.get("AppsAndFeaturesEntries", [])]
            check(names == ["Carnet d'été", "Summer Notebook"], f"admin: entries {names}")
            for e in installer.get("AppsAndFeaturesEntries", []):
                check(e.get("ProductCode") == "LumenCarnet" and e.get("DisplayVersion") == "3.10"
                      and e.get("Publisher") == "Éditions Lumen", f"admin: entry {e}")
            check(installer.get("ReleaseDate") == __import__("time").strftime(
                "%Y-%m-%d", __import__("time").gmtime(setup.stat().st_mtime)), "admin: release date of the file")

            # Signed: the hash is the signed file's.
            env = dict(os.environ, PACKAGER_KEY_PASSWORD="jetable")
            r = run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem",
                     "-out", "cert.pem", "-days", "2", "-subj", "/CN=Lumen Test"], cwd=product)
            r2 = run(["openssl", "pkcs12", "-export", "-inkey", "key.pem", "-in", "cert.pem", "-out",
                      "key.p12", "-passout", "env:PACKAGER_KEY_PASSWORD"], cwd=product, env=env)
            check(r.returncode == 0 and r2.returncode == 0, f"throwaway key: {r.stderr}{r2.stderr}")
            r = run([packager, "sign", str(setup), "--key", str(product / "key.p12"), "--quiet"], env=env)
            check(r.returncode == 0, f"sign: {r.stderr}")
            r = run([packager, "winget", str(setup), "--id", "Lumen.Carnet", "-o", str(out), "--quiet",
                     "--release-date", "2026-02-28", "--description", "Des carnets", "--licence", "MIT"])
            check(r.returncode == 0, f"winget of the signed setup: {r.stderr}")
            signed = load(out / "Lumen.Carnet.installer.yaml")
            signed_digest = hashlib.sha256(setup.read_bytes()).hexdigest().upper()
            check(signed_digest != digest, "signing changed nothing")
            check(signed["Installers"][0]["InstallerSha256"].upper() == signed_digest, "signed: hash")
            check(signed["ReleaseDate"] == "2026-02-28", "signed: --release-date")
            # Without --url: the product's address and the setup's name.
            check(signed["Installers"][0]["InstallerUrl"] == "https://lumen.example/carnet/setup.exe",
                  f"default url {signed['Installers'][0]['InstallerUrl']}")
            validate(signed, "installer.schema.json", "signed: installer manifest")
        else:
            check(installer.get("Scope") == "user", "user: Scope")
            check("ElevationRequirement" not in installer, "user: elevation")
            # A product that writes no Uninstall entry has no product code, and is told so.
            check("ProductCode" not in installer and "AppsAndFeaturesEntries" not in installer,
                  "user: a product code without an Uninstall entry")
            check("writes no Uninstall entry" in r.stderr, f"user: no note: {r.stderr}")

    # Refusals: the exit code and the cause named.
    admin = work / "admin"
    setup = admin / "setup.exe"
    cases = [
        ("bad id", ["--id", "Carnet"], 1, "is not a package identifier"),
        ("id with a blank", ["--id", "Lumen.Mon Carnet"], 1, "is not a package identifier"),
        ("no id", [], 2, "needs --id"),
        ("bad date", ["--id", "A.B", "--release-date", "2026-13-01"], 1, "is not a date"),
        ("bad locale", ["--id", "A.B", "--locale", "fr_FR/x"], 1, "is not a locale"),
        ("bad url", ["--id", "A.B", "--url", "ftp://x/s.exe"], 1, "http:// or https://"),
        ("-D without manifest", ["--id", "A.B", "-D", "version=1"], 2, "-D goes with --manifest"),
        ("undefined ${} in the manifest", ["--id", "A.B", "--manifest", str(admin / "manifest.toml")], 1,
         "/manifest.toml:4:12: '${version}' is not defined"),
        ("no description, no licence", ["--id", "A.B"], 1, "[product] description"),
    ]
    for name, extra, code, says in cases:
        r = run([packager, "winget", str(setup), "-o", str(work / "refused")] + extra)
        check(r.returncode == code and says in r.stderr, f"{name}: exit {r.returncode}: {r.stderr}")
    check(not (work / "refused").exists(), "a refusal wrote manifests")

    # A setup with data volumes: the package manager downloads one file.
    split = work / "split"
    manifest = write_product(split, "admin")
    (split / "big.bin").write_bytes(os.urandom(300000))
    text = manifest.read_text(encoding="utf-8").replace("[destination]", "[setup]\nvolume_size = 200000\n[destination]", 1)
    text = text.replace('[setup]\nprivileges = "${privileges}"\n', "").replace(
        "[setup]\nvolume_size", '[setup]\nprivileges = "${privileges}"\nvolume_size')
    text += '\n[[file]]\nsource = "big.bin"\n'
    manifest.write_text(text, encoding="utf-8")
    defines = ["-D", "version=1.0", "-D", "privileges=admin", "-D", "folder=#Program Files#"]
    r = run([packager, "build", str(manifest), "-o", str(split / "setup.exe")] + build_common + defines)
    check(r.returncode == 0 and (split / "setup.D01").exists(), f"split build: {r.stderr}")
    r = run([packager, "winget", str(split / "setup.exe"), "--id", "A.B", "--description", "abc", "--licence", "MIT"])
    check(r.returncode == 1 and "data volumes" in r.stderr, f"volumes: {r.returncode} {r.stderr}")

    if failures:
        print(f"{len(failures)} failure(s); files kept in {work}")
        return 1
    subprocess.run(["rm", "-rf", str(work)])
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
