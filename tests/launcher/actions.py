#!/usr/bin/env python3
"""The command a file manager runs for Morvel's action on a selection, read
from the action's file the way that file manager reads it; printed as
NUL-separated words.

    actions.py dolphin|nemo|thunar FILE PATH...

Dolphin: the [Desktop Action compress] group's Exec, quoted as the desktop
entry rules say, %F one word a path. Nemo: Exec with each path in double
quotes (Quote=double), read as a shell would. Thunar: the custom action whose
unique-id is morvel-compress, %F each path shell-quoted, read as a shell would.
Fails when the file lacks what its file manager needs to offer the action."""
import re
import shlex
import sys
import xml.etree.ElementTree as ET


def keyfile(path):
    """Groups of a key file, values unescaped as GLib's key files do."""
    groups, group = {}, None
    for line in open(path, encoding="utf-8").read().splitlines():
        if not line or line.startswith("#"):
            continue
        m = re.fullmatch(r"\[(.+)\]", line)
        if m:
            group = groups.setdefault(m.group(1), {})
            continue
        key, value = line.split("=", 1)
        value = re.sub(r"\\(.)", lambda m: {"s": " ", "n": "\n", "t": "\t", "r": "\r"}.get(m.group(1), m.group(1)), value)
        group[key] = value
    return groups


def desktop_exec(value, paths):
    """The desktop entry rules: words split at spaces, a double-quoted word
    escapes " ` $ \\ with a backslash, %% is %, %F is one word a path."""
    words, i = [], 0
    while i < len(value):
        if value[i] == " ":
            i += 1
            continue
        if value[i] == '"':
            word, i = "", i + 1
            while value[i] != '"':
                if value[i] == "\\":
                    assert value[i + 1] in '"`$\\', f"a backslash before {value[i + 1]!r} inside quotes"
                    i += 1
                word += value[i]
                i += 1
            i += 1
        else:
            end = value.find(" ", i)
            end = len(value) if end < 0 else end
            word, i = value[i:end], end
        if word == "%F":
            words += paths
        else:
            assert not re.search(r"%[^%]", word.replace("%%", "")), f"a field code other than %F: {word}"
            words.append(word.replace("%%", "%"))
    return words


def main():
    kind, path, paths = sys.argv[1], sys.argv[2], sys.argv[3:]
    if kind == "dolphin":
        g = keyfile(path)
        entry = g["Desktop Entry"]
        assert entry["Type"] == "Service", entry
        assert set(entry["MimeType"].rstrip(";").split(";")) == {"all/allfiles", "inode/directory"}, entry
        assert entry["Actions"].rstrip(";") == "compress", entry
        action = g["Desktop Action compress"]
        assert action["Name"] == "Compress with Morvel" and action["Name[ja]"] == "Morvel で圧縮", action
        words = desktop_exec(action["Exec"], paths)
    elif kind == "nemo":
        action = keyfile(path)["Nemo Action"]
        assert action["Name"] == "Compress with Morvel" and action["Name[ja]"] == "Morvel で圧縮", action
        assert action["Selection"].lower() == "notnone" and action["Extensions"].rstrip(";") == "any", action
        assert action["Quote"] == "double", action
        line = action["Exec"].replace("%F", " ".join('"' + p + '"' for p in paths))
        words = shlex.split(line)
    elif kind == "thunar":
        actions = ET.parse(path).getroot()
        assert actions.tag == "actions"
        [action] = [a for a in actions.findall("action") if a.findtext("unique-id") == "morvel-compress"]
        lang = "{http://www.w3.org/XML/1998/namespace}lang"
        names = {n.get(lang): n.text for n in action.findall("name")}
        assert names == {None: "Compress with Morvel", "ja": "Morvel で圧縮"}, names
        kinds = {c.tag for c in action}
        assert {"directories", "audio-files", "image-files", "other-files", "text-files", "video-files"} <= kinds, kinds
        assert action.findtext("patterns") == "*"
        line = action.findtext("command").replace("%F", " ".join(shlex.quote(p) for p in paths))
        words = shlex.split(line)
    else:
        sys.exit(f"unknown file manager {kind}")
    sys.stdout.write("".join(w + "\0" for w in words))


if __name__ == "__main__":
    main()
