#pragma once
// Finding the inline scripts of an HTML page, whose digests go into its content security policy.

#include <string>
#include <string_view>
#include <vector>

namespace fw::tools {

// The text of every <script> element without a src attribute, in document order, as the
// browser's parser hands it to the policy check: the bytes between the start and end tag, with
// CR LF and lone CR turned into LF. Comments and the text of style, textarea and title elements
// are skipped, as the parser does not see scripts there.
std::vector<std::string> inline_script_texts(std::string_view html);

}  // namespace fw::tools
