/*
 * Downloads the sale text and checks signed texts, taking address and keys from the settings at
 * each call, so replaced settings apply from the next one.
 */
#include "online/OnlineSaleNoticeService.h"

#include "online/OnlineSettings.h"
#include "online/UpdateCheck.h"
#include "platform/kit/HttpClient.h"

bool OnlineSaleNoticeService::downloadSaleNotice(std::string& body, const std::function<bool()>& cancelled) {
    kit::HttpClient client;
    client.followRedirects = true;
    const auto text = client.get(onlineSettings().saleNoticeUrl, cancelled);
    // `body` is left untouched on failure, and an empty reply counts as one.
    if (!text || client.lastStatus() != 200 || text->empty()) return false;
    body = *text;
    return true;
}

bool OnlineSaleNoticeService::verifySaleNotice(const std::string& text, std::string& payload) {
    return verifySignedText(text, onlineSettings().saleNoticePublicKeyPem, payload);
}

bool OnlineSaleNoticeService::verifyConfigValue(const std::string& text, std::string& payload) {
    return verifySignedText(text, onlineSettings().configValuePublicKeyPem, payload);
}

void OnlineSaleNoticeService::install() {
    // Repeated calls pass the same object, which lives until the process exits.
    static OnlineSaleNoticeService service;
    setSaleNoticeService(&service);
}
