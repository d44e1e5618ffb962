#pragma once

// Names that tie the bridge, its host manifests and the browser extension together.
// extension/build.sh reads HostName and FirefoxAddonId from this file, and checks that
// ChromiumExtensionId matches the public key in extension/manifest.json.
namespace BridgeIds {

// Native-messaging host name: the manifest's "name" and the extension's connectNative() target.
inline constexpr char HostName[] = "org.purlnote.bridge";

// Chromium-family extension id: sha256 of the manifest's DER public key ("key"),
// first 32 hex digits mapped 0-f to a-p.
inline constexpr char ChromiumExtensionId[] = "kegedbckgaddbnhbecffdnangnlndfjb";

// Firefox add-on id (browser_specific_settings.gecko.id).
inline constexpr char FirefoxAddonId[] = "purlnote@purlnote.example.org";

} // namespace BridgeIds
