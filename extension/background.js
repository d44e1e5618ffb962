"use strict";

// Tells the Purlnote bridge (a native-messaging host) the address and title of the active
// tab in the browser's last focused window, whenever that may have changed. The bridge
// serves it to Purlnote; it ends when the port closes, so the port is kept open and
// reopened with a back-off when the bridge goes away.

const NATIVE_HOST = "@HOST_NAME@";

const RETRY_FIRST_MS = 1000;
const RETRY_MAX_MS = 60000;
// A connection that lived this long was healthy: the next loss retries quickly again.
const HEALTHY_CONNECTION_MS = 60000;
// Characters of an address or title in one report: even fully escaped, both fit in 64 KiB.
const REPORT_TEXT_LIMIT = 4096;

const api = typeof browser !== "undefined" ? browser : chrome;

let port = null;
let connectedAt = 0;
let retryMs = RETRY_FIRST_MS;
let retryTimer = null;
// The report last posted on the current port, as JSON text, to skip repeats.
let lastSent = null;
// Reports run one after the other, so an older query cannot overtake a newer one.
let queue = Promise.resolve();

function connect() {
  retryTimer = null;
  try {
    port = api.runtime.connectNative(NATIVE_HOST);
  } catch (error) {
    console.warn("Purlnote: cannot start the bridge:", error);
    port = null;
    scheduleReconnect();
    return;
  }
  connectedAt = Date.now();
  lastSent = null;
  port.onMessage.addListener((message) => console.info("Purlnote bridge:", message));
  port.onDisconnect.addListener(onBridgeGone);
  report();
}

function onBridgeGone(gone) {
  // Reading the error marks it as handled in Chromium.
  const error = (api.runtime && api.runtime.lastError) || gone.error;
  if (error)
    console.warn("Purlnote: bridge ended:", error.message || error);
  if (gone === port)
    port = null;
  if (Date.now() - connectedAt >= HEALTHY_CONNECTION_MS)
    retryMs = RETRY_FIRST_MS;
  scheduleReconnect();
}

function scheduleReconnect() {
  if (retryTimer !== null)
    return;
  retryTimer = setTimeout(connect, retryMs);
  retryMs = Math.min(retryMs * 2, RETRY_MAX_MS);
}

async function activeTab() {
  const tabs = await api.tabs.query({ active: true, lastFocusedWindow: true });
  return tabs[0];
}

async function sendActiveTab() {
  if (port === null)
    return;
  const tab = await activeTab();
  if (!tab || typeof tab.url !== "string")
    return;
  // Cut so that a report always fits the host's frame limit (64 KiB); a stored link is far
  // shorter, so a cut address can never match one by accident.
  const message = {
    url: tab.url.slice(0, REPORT_TEXT_LIMIT),
    title: typeof tab.title === "string" ? tab.title.slice(0, REPORT_TEXT_LIMIT) : "",
  };
  const text = JSON.stringify(message);
  if (port === null || text === lastSent)
    return;
  port.postMessage(message);
  lastSent = text;
}

function report() {
  queue = queue.then(sendActiveTab).catch((error) => console.warn("Purlnote: report failed:", error));
}

api.tabs.onActivated.addListener(report);
api.tabs.onUpdated.addListener((tabId, change, tab) => {
  if (tab.active && ("url" in change || "title" in change))
    report();
});
api.tabs.onReplaced.addListener(report);
api.windows.onFocusChanged.addListener((windowId) => {
  if (windowId !== api.windows.WINDOW_ID_NONE)
    report();
});

connect();
