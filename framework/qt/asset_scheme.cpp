/*
 * Serves the application's embedded assets to Qt WebEngine under the local scheme. Because those
 * replies carry no headers, HTML pages are rewritten so that their Content-Security-Policy headers
 * become <meta> tags. requestStarted asks the runtime host for the asset at the encoded path and
 * fails the job when there is none. It passes text/html bodies through with_policy_meta and
 * replies with a buffer owned by the job. with_policy_meta builds each tag with meta_deliverable
 * and attribute_escaped and places the tags using end_of_tag.
 */
#include "framework/qt/asset_scheme.hpp"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <algorithm>
#include <cctype>

namespace fw::qt {

namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  // The four-iterator std::equal returns false when the lengths differ, so a prefix does not count
  // as equal.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// Where the tag named `name` ends (just past its '>'), or npos when the text has no such tag.
size_t end_of_tag(std::string_view html, std::string_view name) {
  for (size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    std::string_view rest = html.substr(at + 1);
    // At least one character must follow the name, and the next check requires it to be '>' or
    // whitespace, so "<header>" does not match "head".
    if (rest.size() <= name.size() || !equals_ignoring_case(rest.substr(0, name.size()), name)) {
      continue;
    }
    char after = rest[name.size()];
    if (after != '>' && !std::isspace(static_cast<unsigned char>(after))) continue;
    size_t close = html.find('>', at);
    // A tag that is never closed yields npos, so the caller treats it as absent.
    return close == std::string_view::npos ? close : close + 1;
  }
  return std::string_view::npos;
}

std::string attribute_escaped(std::string_view value) {
  std::string escaped;
  for (char c : value) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// The policy without the directives a <meta> cannot carry: the engine ignores them there and
// warns on every page. Framing is enforced by the page policy instead (page_policy.cpp).
std::string meta_deliverable(std::string_view policy) {
  std::string kept;
  while (!policy.empty()) {
    size_t end = policy.find(';');
    std::string_view directive = policy.substr(0, end);
    // The last directive has no ';' after it, so the policy becomes empty and the loop ends.
    policy = end == std::string_view::npos ? std::string_view() : policy.substr(end + 1);
    size_t first = directive.find_first_not_of(" \t");
    // Empty or blank directives, as in "a;;b" or after a trailing ';', are dropped.
    if (first == std::string_view::npos) continue;
    directive.remove_prefix(first);
    std::string_view name = directive.substr(0, directive.find_first_of(" \t"));
    if (equals_ignoring_case(name, "frame-ancestors") || equals_ignoring_case(name, "report-uri") ||
        equals_ignoring_case(name, "sandbox")) {
      continue;
    }
    if (!kept.empty()) kept += "; ";
    // Trailing blanks are trimmed and the directives are rejoined with "; ". For example, "
    // default-src 'self' ; sandbox; frame-ancestors 'none'" becomes "default-src 'self'".
    kept += directive.substr(0, directive.find_last_not_of(" \t") + 1);
  }
  return kept;
}

}  // namespace

void register_asset_scheme_name(const std::string& scheme) {
  QWebEngineUrlScheme local(QByteArray::fromStdString(scheme));
  local.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // A secure context (media, storage), whose pages may request their own origin.
  local.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(local);
}

std::string with_policy_meta(std::string_view html,
                             const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string metas;
  for (const auto& [name, value] : headers) {
    if (!equals_ignoring_case(name, "Content-Security-Policy")) continue;
    std::string deliverable = meta_deliverable(value);
    // A header made only of dropped directives produces no tag at all.
    if (deliverable.empty()) continue;
    metas += "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
             attribute_escaped(deliverable) + "\">";
  }
  // With nothing to add, including when no Content-Security-Policy header is present, the page
  // comes back unchanged.
  if (metas.empty()) return std::string(html);
  size_t at = end_of_tag(html, "head");
  if (at == std::string_view::npos) {
    at = end_of_tag(html, "!doctype");
    if (at == std::string_view::npos) at = 0;
  }
  std::string page(html.substr(0, at));
  page += metas;
  page += html.substr(at);
  return page;
}

AssetSchemeHandler::AssetSchemeHandler(std::shared_ptr<RuntimeState> state, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), state_(std::move(state)) {}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  // Encoded as it arrived, like the path the GTK runtime hands over.
  std::string path = job->requestUrl().path(QUrl::FullyEncoded).toStdString();
  // An empty path, as for a URL that names only the host, is requested as the root.
  if (path.empty()) path = "/";
  std::optional<AssetResponse> asset;
  // Without a host nothing is served, so every request fails as not found.
  if (state_->host) asset = state_->host->serve_asset(path);
  if (!asset) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  QByteArray body(reinterpret_cast<const char*>(asset->body.data()),
                  static_cast<qsizetype>(asset->body.size()));
  // starts_with also matches types with parameters, such as "text/html; charset=utf-8".
  if (asset->mime_type.starts_with("text/html")) {
    body = QByteArray::fromStdString(
        with_policy_meta(std::string_view(body.constData(), body.size()), asset->headers));
  }
  // The buffer is parented to the job, so Qt frees it together with the job.
  auto* buffer = new QBuffer(job);
  buffer->setData(body);
  job->reply(QByteArray::fromStdString(asset->mime_type), buffer);
}

}  // namespace fw::qt
