#include "QuenvaleCore/recording/IXMLMetadata.h"

namespace quenvale {

// Placeholder until the scanner lands.
IXMLMetadata::IXMLMetadata(ByteView data) : original(data.begin(), data.end()) {}

std::optional<WaveTimeReference> IXMLMetadata::timeReference(std::uint32_t) const { return std::nullopt; }

Bytes IXMLMetadata::shifted(std::uint64_t, std::uint32_t, std::optional<std::uint64_t>) const { return original; }

}  // namespace quenvale
