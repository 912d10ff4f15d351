/*
 * Turns a font's typeface name into one of three families and picks one of the family's four
 * embedded faces by the bold and italic flags. The faces sit in a singleton that parses each one
 * on first request and hands out the same pointer afterwards. An unrecognised name, or a build
 * without VEXMOOR_HAS_FONTS, gives null.
 */
#include "look/EmbeddedFonts.h"

#if VEXMOOR_HAS_FONTS
 #include <BinaryData.h>
#endif

#include <array>

namespace vxm::look
{
namespace
{
enum class Family { none, sans, serif, mono };

// Names must match exactly; the framework's default names are compared as well, so fonts created
// with them are covered.
Family familyFor (const juce::String& name)
{
    if (name == "Helvetica Neue" || name == "Liberation Sans"
        || name == juce::Font::getDefaultSansSerifFontName())
        return Family::sans;
    if (name == "Georgia" || name == "Liberation Serif" || name == juce::Font::getDefaultSerifFontName())
        return Family::serif;
    if (name == "Liberation Mono" || name == juce::Font::getDefaultMonospacedFontName())
        return Family::mono;
    return Family::none;
}

#if VEXMOOR_HAS_FONTS
struct FaceData
{
    const char* data;
    int size;
};

// Regular, bold, italic, bold italic of each family; the monospaced face has
// no italics and uses its upright cuts.
const std::array<FaceData, 12> faceData { {
    { VexmoorFonts::LiberationSansRegular_ttf,     VexmoorFonts::LiberationSansRegular_ttfSize },
    { VexmoorFonts::LiberationSansBold_ttf,        VexmoorFonts::LiberationSansBold_ttfSize },
    { VexmoorFonts::LiberationSansItalic_ttf,      VexmoorFonts::LiberationSansItalic_ttfSize },
    { VexmoorFonts::LiberationSansBoldItalic_ttf,  VexmoorFonts::LiberationSansBoldItalic_ttfSize },
    { VexmoorFonts::LiberationSerifRegular_ttf,    VexmoorFonts::LiberationSerifRegular_ttfSize },
    { VexmoorFonts::LiberationSerifBold_ttf,       VexmoorFonts::LiberationSerifBold_ttfSize },
    { VexmoorFonts::LiberationSerifItalic_ttf,     VexmoorFonts::LiberationSerifItalic_ttfSize },
    { VexmoorFonts::LiberationSerifBoldItalic_ttf, VexmoorFonts::LiberationSerifBoldItalic_ttfSize },
    { VexmoorFonts::LiberationMonoRegular_ttf,     VexmoorFonts::LiberationMonoRegular_ttfSize },
    { VexmoorFonts::LiberationMonoBold_ttf,        VexmoorFonts::LiberationMonoBold_ttfSize },
    { VexmoorFonts::LiberationMonoRegular_ttf,     VexmoorFonts::LiberationMonoRegular_ttfSize },
    { VexmoorFonts::LiberationMonoBold_ttf,        VexmoorFonts::LiberationMonoBold_ttfSize } } };

// Each face is parsed once and kept until the framework shuts down.
class EmbeddedFaces : private juce::DeletedAtShutdown
{
public:
    // Resets the singleton's pointer when the framework deletes the object at shutdown, so it does
    // not dangle.
    ~EmbeddedFaces() override { clearSingletonInstance(); }

    juce::Typeface::Ptr get (size_t index)
    {
        // The lock spans the test and the creation, so two threads asking for one face cannot both
        // parse it.
        const juce::ScopedLock sl (lock);
        auto& face = faces[index];
        if (face == nullptr)
            face = juce::Typeface::createSystemTypefaceFor (faceData[index].data, (size_t) faceData[index].size);
        return face;
    }

    JUCE_DECLARE_SINGLETON (EmbeddedFaces, false)

private:
    juce::CriticalSection lock;
    std::array<juce::Typeface::Ptr, faceData.size()> faces;
};

JUCE_IMPLEMENT_SINGLETON (EmbeddedFaces)
#endif
} // namespace

juce::Typeface::Ptr embeddedTypefaceFor (const juce::Font& font)
{
    const auto family = familyFor (font.getTypefaceName());
    if (family == Family::none)
        return nullptr;

#if VEXMOOR_HAS_FONTS
    // The sums rely on the order of faceData: four faces per family, bold adding 1 and italic 2.
    // Bold italic serif is 4 + 3 = 7; italic monospaced is 8 + 2 = 10, an upright face.
    const size_t base = family == Family::sans ? 0 : (family == Family::serif ? 4 : 8);
    const size_t style = (font.isBold() ? 1u : 0u) + (font.isItalic() ? 2u : 0u);
    return EmbeddedFaces::getInstance()->get (base + style);
#else
    return nullptr;
#endif
}
} // namespace vxm::look
