#!/usr/bin/env bash
# Builds the browser extension from this folder.
# Usage: extension/build.sh [output folder]   (default: build/extension below the project)
# Output: <out>/chromium/              unpacked extension for "Load unpacked" (Chromium family)
#         <out>/firefox/               the same for Firefox, unpacked
#         <out>/purlnote-firefox.xpi   the Firefox add-on, unsigned
# Needs python3 and coreutils only. The icons in icons/ are the program's picture, made with
#   for s in 16 32 48 128; do convert resources/app/purlnote.png -filter Lanczos -resize ${s}x$s \
#     -strip PNG32:extension/icons/purlnote-$s.png; done
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${1:-$root/build/extension}
mkdir -p "$out"
out=$(cd "$out" && pwd)

ids=$root/src/bridge/BridgeIds.h
constant() {
  local value
  value=$(sed -n "s/^inline constexpr char $1\[\] = \"\(.*\)\";\$/\1/p" "$ids")
  if [ -z "$value" ]; then
    echo "build.sh: $1 not found in $ids" >&2
    exit 1
  fi
  printf '%s' "$value"
}
host_name=$(constant HostName)
chromium_id=$(constant ChromiumExtensionId)
firefox_id=$(constant FirefoxAddonId)
version=$(sed -n 's/^project(Purlnote VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
if [ -z "$version" ]; then
  echo "build.sh: no project version in $root/CMakeLists.txt" >&2
  exit 1
fi

python3 - "$here" "$out" "$host_name" "$chromium_id" "$firefox_id" "$version" <<'PY'
import base64, hashlib, json, pathlib, shutil, sys, zipfile

src, out, host_name, chromium_id, firefox_id, version = sys.argv[1:]
src, out = pathlib.Path(src), pathlib.Path(out)

manifest = json.loads((src / "manifest.json").read_text(encoding="utf-8"))
manifest["version"] = version

# The Chromium extension id is derived from the public key; the bridge's allowed_origins
# names that id, so the two must agree.
digest = hashlib.sha256(base64.b64decode(manifest["key"])).hexdigest()[:32]
key_id = digest.translate(str.maketrans("0123456789abcdef", "abcdefghijklmnop"))
if key_id != chromium_id:
    sys.exit(f"build.sh: the manifest key gives id {key_id}, BridgeIds.h says {chromium_id}")

script = (src / "background.js").read_text(encoding="utf-8").replace("@HOST_NAME@", host_name)

chromium = dict(manifest)

firefox = {k: v for k, v in manifest.items() if k != "key"}
firefox["background"] = {"scripts": ["background.js"]}
# Firefox names the context-menu permission "menus" (it takes "contextMenus" too, as an alias).
firefox["permissions"] = ["menus" if p == "contextMenus" else p for p in manifest["permissions"]]
firefox["browser_specific_settings"] = {"gecko": {"id": firefox_id, "strict_min_version": "115.0"}}

def write_tree(folder, tree_manifest):
    if folder.exists():
        shutil.rmtree(folder)
    folder.mkdir(parents=True)
    (folder / "manifest.json").write_text(json.dumps(tree_manifest, indent=2) + "\n", encoding="utf-8")
    (folder / "background.js").write_text(script, encoding="utf-8")
    shutil.copytree(src / "icons", folder / "icons")
    shutil.copytree(src / "_locales", folder / "_locales")

write_tree(out / "chromium", chromium)
write_tree(out / "firefox", firefox)

# Fixed time stamps, so the same sources give the same add-on.
xpi = out / "purlnote-firefox.xpi"
tmp = xpi.with_suffix(".xpi.tmp")
with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as archive:
    for path in sorted(p for p in (out / "firefox").rglob("*") if p.is_file()):
        info = zipfile.ZipInfo(path.relative_to(out / "firefox").as_posix(), date_time=(2000, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        info.external_attr = 0o644 << 16
        archive.writestr(info, path.read_bytes())
tmp.replace(xpi)
PY

echo "Chromium family: load unpacked from $out/chromium (extension id $chromium_id)"
echo "Firefox:         $out/purlnote-firefox.xpi (add-on id $firefox_id)"
