#!/usr/bin/env python3
"""Puts right what the framework writes into the pedal's LV2 bundle, right after the bundle is generated.

- Scale points of choice and on/off parameters: the framework writes them as 0..1 positions while the range it
  declares (and the values hosts exchange with the plug-in) is the plain one, so a host showed "Unwind" where the
  plug-in was at "1/4". Each point becomes its plain value: the i-th of n points is minimum + i * (maximum - minimum)
  / (n - 1), which is where the framework took its label from.
- Maintainer and release belong to a project (doap), not to the plug-in: they move to the plug-in's lv2:project, and
  an empty mail address or web address is left out instead of being written as an empty link.
- The property the factory presets store their program number under gets a definition and a label.
- The UI's lists: options' interface is extension data, not a feature; "no user resize" is a feature, not extension
  data.

Running it again on a bundle it has already tidied changes nothing.
"""

import re
import sys
from pathlib import Path


def plain_number(value):
    rounded = round(value)
    if abs(value - rounded) < 1e-9:
        return str(int(rounded))
    return repr(float("%.9g" % value))


def fix_scale_points(text):
    def fix_block(match):
        block = match.group(0)
        if "lv2:scalePoint" not in block:
            return block
        low = float(re.search(r"lv2:minimum\s+(\S+?)\s*;", block).group(1))
        high = float(re.search(r"lv2:maximum\s+([^\s;]+)", block).group(1))
        values = list(re.finditer(r"(rdf:value\s+)([^\s;]+)", block))
        count = len(values)
        if count < 2:
            return block
        pieces, at = [], 0
        for index, value in enumerate(values):
            plain = low + index * (high - low) / (count - 1)
            pieces.append(block[at:value.start(2)])
            pieces.append(plain_number(plain))
            at = value.end(2)
        pieces.append(block[at:])
        return "".join(pieces)

    # One parameter's description runs from its subject to the full stop that ends it.
    return re.sub(r"(?ms)^plug:\S+\n\ta lv2:Parameter ;.*?\.\n\n", fix_block, text)


def fix_project(text):
    if "\tlv2:project plug:project ;\n" in text:
        return text
    maintainer = re.search(r"(?s)\tdoap:maintainer \[\n(.*?)\t\] ;\n", text)
    release = re.search(r"(?s)\tdoap:release \[\n(.*?)\t\] ;\n", text)
    if maintainer is None or release is None:
        return text

    person = [line for line in maintainer.group(1).splitlines()
              if not re.match(r"\s*foaf:(homepage|mbox)\s+<>\s*;", line)]
    name = re.search(r'doap:name\s+("(?:[^"\\]|\\.)*")', text)

    project = ["plug:project", "\ta doap:Project ;"]
    if name is not None:
        project.append("\tdoap:name %s ;" % name.group(1))
    project.append("\tdoap:maintainer [")
    project += person
    project.append("\t] ;")
    project.append("\tdoap:release [")
    project += release.group(1).rstrip("\n").splitlines()
    project.append("\t] .")

    text = text.replace(release.group(0), "")
    text = text.replace(maintainer.group(0), "\tlv2:project plug:project ;\n")

    # The project goes in front of the plug-in's own description, the last subject of the file.
    plugin_at = text.rfind("\n<")
    return text[:plugin_at + 1] + "\n".join(project) + "\n\n" + text[plugin_at + 1:]


def program_property(text, plugin_uri):
    if re.search(r"(?m)^plug:Program\n", text):
        return text
    definition = ("plug:Program\n"
                  "\ta rdf:Property ;\n"
                  "\trdfs:label \"Program\" ;\n"
                  "\trdfs:comment \"The number of the factory program a preset chooses.\" ;\n"
                  "\trdfs:range xsd:int .\n\n")
    plugin_at = text.rfind("\n<" + plugin_uri + ">")
    if plugin_at < 0:
        return text
    return text[:plugin_at + 1] + definition + text[plugin_at + 1:]


def fix_ui_lists(text):
    def entries(name):
        match = re.search(r"(?s)(\t%s\n)(.*?)( ;\n)" % re.escape(name), text)
        if match is None:
            return None, []
        return match, [item.strip() for item in match.group(2).split(",") if item.strip()]

    extension_match, extension_data = entries("lv2:extensionData")
    feature_match, optional_features = entries("lv2:optionalFeature")
    if extension_match is None or feature_match is None:
        return text

    features_only = {"ui:noUserResize", "opts:options"}
    extension_only = {"opts:interface"}
    new_extension_data = [item for item in extension_data if item not in features_only]
    new_features = [item for item in optional_features if item not in extension_only]
    for item in extension_data:
        if item in features_only and item not in new_features:
            new_features.append(item)

    def listing(items):
        return " ,\n".join("\t\t" + item for item in items)

    for match, items in sorted(((extension_match, new_extension_data), (feature_match, new_features)),
                               key=lambda pair: -pair[0].start()):
        text = text[:match.start(2)] + listing(items) + text[match.end(2):]
    return text


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: tidy-lv2-bundle.py BUNDLE_FOLDER")
    bundle = Path(sys.argv[1])
    dsp = bundle / "dsp.ttl"
    ui = bundle / "ui.ttl"

    text = dsp.read_text(encoding="utf-8")
    plugin_uri = re.search(r"@prefix plug:\s+<(.*):>", text).group(1)
    text = fix_scale_points(text)
    text = fix_project(text)
    text = program_property(text, plugin_uri)
    dsp.write_text(text, encoding="utf-8")

    if ui.exists():
        ui.write_text(fix_ui_lists(ui.read_text(encoding="utf-8")), encoding="utf-8")


if __name__ == "__main__":
    main()
