// Halvoreen's two context-menu entries. "Download by Halvoreen" sends the clicked link (or
// image) with its text and the page's address; "Download all by Halvoreen" sends every link of
// the page, or of the selection, with their texts. Both go to the native helper "halvoreen",
// which hands them to the running program (and starts it when it is not running).
"use strict";

const NATIVE_HOST = "halvoreen";
const MENU_LINK = "halvoreen-link";
const MENU_ALL = "halvoreen-all";

function createMenus() {
  chrome.contextMenus.removeAll(() => {
    chrome.contextMenus.create({
      id: MENU_LINK,
      title: "Download by Halvoreen",
      contexts: ["link", "image"],
    });
    chrome.contextMenus.create({
      id: MENU_ALL,
      title: "Download all by Halvoreen",
      contexts: ["page", "selection", "image", "link"],
    });
  });
}

// Runs in the page. The text of the first link to url (for an image without a link: the alt
// text of the first picture from url), blanks folded.
function textInPage(url, isImage) {
  const fold = (text) => (text || "").replace(/\s+/g, " ").trim();
  if (isImage) {
    for (const img of document.images) if (img.src === url) return fold(img.alt || img.title);
    return "";
  }
  for (const a of document.querySelectorAll("a[href], area[href]")) {
    if (a.href !== url) continue;
    const img = a.querySelector("img[alt]");
    return fold(a.innerText || a.textContent || a.alt || a.title || (img && img.alt));
  }
  return "";
}

// Runs in the page. Every link of the selection, or of the whole page when nothing is
// selected, in document order, each with its text.
function linksInPage() {
  const fold = (text) => (text || "").replace(/\s+/g, " ").trim();
  const selection = window.getSelection();
  const ranges = [];
  if (selection && !selection.isCollapsed) {
    for (let i = 0; i < selection.rangeCount; i++) ranges.push(selection.getRangeAt(i));
  }
  const links = [];
  for (const a of document.links) {
    if (typeof a.href !== "string" || !a.href) continue;  // SVG links carry no plain address
    if (ranges.length && !ranges.some((r) => r.intersectsNode(a))) continue;
    const img = a.querySelector("img[alt]");
    links.push({url: a.href, comment: fold(a.innerText || a.textContent || a.alt || (img && img.alt))});
  }
  return links;
}

async function runInPage(tab, frameId, func, args) {
  const target = {tabId: tab.id};
  if (frameId) target.frameIds = [frameId];
  const [injection] = await chrome.scripting.executeScript({target, func, args});
  return injection ? injection.result : undefined;
}

async function send(message) {
  try {
    const reply = await chrome.runtime.sendNativeMessage(NATIVE_HOST, message);
    if (!reply || !reply.ok) console.warn("Halvoreen:", reply ? reply.error : "no answer");
    return reply;
  } catch (error) {
    // No manifest ("Browser Integration" is off) or the helper is missing.
    console.warn("Halvoreen cannot be reached:", error.message || String(error));
    return {ok: false, error: error.message || String(error)};
  }
}

// The handler of both entries; info and tab as the context menu gives them.
async function onMenuClicked(info, tab) {
  const referer = info.frameUrl || info.pageUrl || (tab && tab.url) || "";
  if (info.menuItemId === MENU_LINK) {
    const url = info.linkUrl || info.srcUrl || "";
    if (!url) return {ok: false, error: "nothing to download here"};
    // Firefox names the link's text; elsewhere it is read from the page.
    let comment = info.linkText || "";
    if (!comment) {
      comment = await runInPage(tab, info.frameId, textInPage, [url, !info.linkUrl]).catch(() => "");
    }
    return send({kind: "link", url, comment: comment || "", referer});
  }
  if (info.menuItemId === MENU_ALL) {
    let links;
    try {
      links = await runInPage(tab, info.frameId, linksInPage, []);
    } catch (error) {
      console.warn("Halvoreen cannot read the links of this page:", error.message || String(error));
      return {ok: false, error: error.message || String(error)};
    }
    return send({kind: "list", referer, links: links || []});
  }
  return {ok: false, error: "unknown entry"};
}

chrome.runtime.onInstalled.addListener(createMenus);
chrome.runtime.onStartup.addListener(createMenus);
chrome.contextMenus.onClicked.addListener((info, tab) => {
  onMenuClicked(info, tab);
});
