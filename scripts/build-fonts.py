#!/usr/bin/python3
# Rebuilds the embedded fonts and their licence texts under assets/fonts/ from Debian's and npm's packages.
"""
Inter (four weights) comes from Debian's fonts-inter as PostScript-outline OpenType; it is converted to
TrueType outlines, subset to the Latin, punctuation and symbol ranges the interface can show, and given
the sharp and flat signs (U+266F, U+266D), which Inter lacks, from Noto Sans Mono (fonts-noto-mono) of
the nearest weight, scaled to Inter's cap height. JetBrains Mono comes unchanged from fonts-jetbrains-mono.
Michroma is the npm registry's @fontsource/michroma (its Latin and Latin Extended woff2 subsets merged and
written as TrueType), given the same two signs from Noto Sans Mono Regular, since the KEY panel's title
names keys such as C♯ and E♭ in it. The four SIL Open Font License texts come from the @fontsource packages.

Needs: python3-fonttools, python3-brotli, fonts-inter, fonts-jetbrains-mono, fonts-noto-mono, npm.
The output is the same on every run: timestamps inside the fonts are fixed.
"""
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

from fontTools.merge import Merger
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.pens.boundsPen import BoundsPen
from fontTools.subset import Options, Subsetter
from fontTools.ttLib import TTFont, newTable

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "assets", "fonts")
LICENCES = os.path.join(OUT, "licences")

INTER_DIR = "/usr/share/fonts/opentype/inter"
JETBRAINS_DIR = "/usr/share/fonts/truetype/jetbrains-mono"
NOTO_DIR = "/usr/share/fonts/truetype/noto"

NPM_PACKAGES = {
    "michroma": "@fontsource/michroma@5.3.0",
    "chakra-petch": "@fontsource/chakra-petch@5.3.0",
    "inter": "@fontsource/inter@5.3.1",
    "jetbrains-mono": "@fontsource/jetbrains-mono@5.3.1",
}

# 2001-01-01 in the font epoch (seconds since 1904-01-01): a fixed stamp keeps rebuilds identical.
FIXED_TIMESTAMP = 3061152000

SHARP, FLAT = 0x266F, 0x266D

KEPT_UNICODES = (
    list(range(0x20, 0x7F)) + list(range(0xA0, 0x250)) + list(range(0x2000, 0x2070))
    + list(range(0x20A0, 0x20C0)) + list(range(0x2100, 0x2200)) + list(range(0x2190, 0x2200))
    + list(range(0x2200, 0x2300)) + list(range(0x25A0, 0x2600)) + [SHARP, FLAT, 0x266E]
)


def to_quadratic(font):
    """Replaces the CFF outlines of an OpenType font by TrueType quadratic outlines."""
    order = font.getGlyphOrder()
    glyph_set = font.getGlyphSet()
    glyphs = {}
    for name in order:
        tt_pen = TTGlyphPen(glyph_set)
        glyph_set[name].draw(Cu2QuPen(tt_pen, 1.0, reverse_direction=True))
        glyphs[name] = tt_pen.glyph()

    font["loca"] = newTable("loca")
    glyf = font["glyf"] = newTable("glyf")
    glyf.glyphOrder = order
    glyf.glyphs = glyphs
    del font["CFF "]
    glyf.compile(font)

    hmtx = font["hmtx"]
    for name, glyph in glyphs.items():
        advance, _ = hmtx[name]
        hmtx[name] = (advance, getattr(glyph, "xMin", 0) if glyph.numberOfContours else 0)

    maxp = font["maxp"] = newTable("maxp")
    maxp.tableVersion = 0x00010000
    for field in ("maxZones",):
        setattr(maxp, field, 1)
    for field in ("maxTwilightPoints", "maxStorage", "maxFunctionDefs", "maxInstructionDefs",
                  "maxStackElements", "maxSizeOfInstructions", "maxComponentElements"):
        setattr(maxp, field, 0)

    post = font["post"]
    post.formatType = 2.0
    post.extraNames = []
    post.mapping = {}
    post.glyphOrder = order
    font.sfntVersion = "\000\001\000\000"


def add_music_signs(font, donor_path):
    """Copies the sharp and flat from the donor, scaled so that its cap height matches the font's."""
    donor = TTFont(donor_path)
    donor_cmap = donor.getBestCmap()
    donor_glyphs = donor.getGlyphSet()
    scale = font["OS/2"].sCapHeight / donor["OS/2"].sCapHeight
    bearing = round(font["head"].unitsPerEm * 0.05)

    glyf = font["glyf"]
    hmtx = font["hmtx"]
    order = list(font.getGlyphOrder())
    for code, name in ((SHARP, "uni266F"), (FLAT, "uni266D")):
        source = donor_glyphs[donor_cmap[code]]
        bounds_pen = BoundsPen(donor_glyphs)
        source.draw(bounds_pen)
        x_min = bounds_pen.bounds[0]
        x_max = bounds_pen.bounds[2]
        tt_pen = TTGlyphPen(None)
        shift = bearing - x_min * scale
        source.draw(TransformPen(tt_pen, (scale, 0, 0, scale, shift, 0)))
        glyph = tt_pen.glyph()
        glyph.recalcBounds(glyf)
        if name not in order:
            order.append(name)
        glyf.glyphs[name] = glyph
        hmtx.metrics[name] = (round((x_max - x_min) * scale) + 2 * bearing, glyph.xMin)
        for table in font["cmap"].tables:
            if table.isUnicode():
                table.cmap[code] = name
    font.setGlyphOrder(order)
    glyf.glyphOrder = order
    font["maxp"].numGlyphs = len(order)


def subset(font):
    options = Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.glyph_names = False
    subsetter = Subsetter(options)
    subsetter.populate(unicodes=KEPT_UNICODES)
    subsetter.subset(font)


def save(font, file_name):
    font.recalcTimestamp = False
    font["head"].created = FIXED_TIMESTAMP
    font["head"].modified = FIXED_TIMESTAMP
    path = os.path.join(OUT, file_name)
    font.save(path)
    print(f"{file_name}: {os.path.getsize(path)} bytes")


def build_inter():
    donors = {"Regular": "NotoSansMono-Regular.ttf", "Medium": "NotoSansMono-Regular.ttf",
              "SemiBold": "NotoSansMono-Bold.ttf", "Bold": "NotoSansMono-Bold.ttf"}
    for weight, donor in donors.items():
        font = TTFont(os.path.join(INTER_DIR, f"Inter-{weight}.otf"))
        to_quadratic(font)
        subset(font)
        add_music_signs(font, os.path.join(NOTO_DIR, donor))
        save(font, f"Inter-{weight}.ttf")


def build_jetbrains_mono():
    for weight in ("Regular", "Bold"):
        font = TTFont(os.path.join(JETBRAINS_DIR, f"JetBrainsMono-{weight}.ttf"))
        save(font, f"JetBrainsMono-{weight}.ttf")


def unpack_npm(work):
    unpacked = {}
    for key, spec in NPM_PACKAGES.items():
        tarball = subprocess.run(["npm", "pack", spec, "--silent"], cwd=work, check=True,
                                 capture_output=True, text=True).stdout.strip().splitlines()[-1]
        target = os.path.join(work, key)
        with tarfile.open(os.path.join(work, tarball)) as archive:
            archive.extractall(target)
        unpacked[key] = os.path.join(target, "package")
    return unpacked


def build_michroma(package, work):
    parts = []
    for subset_name in ("latin", "latin-ext"):
        font = TTFont(os.path.join(package, "files", f"michroma-{subset_name}-400-normal.woff2"))
        font.flavor = None
        path = os.path.join(work, f"michroma-{subset_name}.ttf")
        font.save(path)
        parts.append(path)
    merged = Merger().merge(parts)
    add_music_signs(merged, os.path.join(NOTO_DIR, "NotoSansMono-Regular.ttf"))
    save(merged, "Michroma-Regular.ttf")


def write_licences(packages):
    for key, file_name in (("inter", "Inter-OFL.txt"), ("jetbrains-mono", "JetBrainsMono-OFL.txt"),
                           ("michroma", "Michroma-OFL.txt"), ("chakra-petch", "ChakraPetch-OFL.txt")):
        shutil.copyfile(os.path.join(packages[key], "LICENSE"), os.path.join(LICENCES, file_name))
        print(f"licences/{file_name}")


def main():
    os.makedirs(LICENCES, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        packages = unpack_npm(work)
        build_inter()
        build_jetbrains_mono()
        build_michroma(packages["michroma"], work)
        write_licences(packages)
    return 0


if __name__ == "__main__":
    sys.exit(main())
