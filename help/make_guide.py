#!/usr/bin/env python3
"""Lays out one language's guide for the help compiler (chmcmd).

Usage: make_guide.py TEXTS_H GUIDE_FOLDER COMMON_FOLDER OUTPUT_FOLDER VERSION

GUIDE_FOLDER holds, in UTF-8:
  guide.txt      "key=value" lines: file (the help file's base name, TavrinEn), title (the guide's
                 title), language (the help compiler's language line, "0x409 English (United States)"),
                 path and number (the words that stand for a message's file path and number)
  contents.txt   the contents tree: one page name a line (a page is NAME.html), "[Heading]" for a
                 book whose pages follow indented by two spaces
  NAME.html      the pages: the body of a page, after a first line "<!-- title: ... -->" and an
                 optional second line "<!-- keywords: one; two; three -->" for the index
  images/        the pictures the pages show
COMMON_FOLDER holds what every guide shares (style.css, images/).

The pages name the panel's texts and quote its messages from the language's package texts
(TEXTS_H, the #define lines of lang/XX/texts.h), so the guide says what the panel says:
  {{T_LOAD}}   the text T_LOAD, without its "&" mnemonic marks; a menu entry's text (T_3071) without
               the shortcut that follows its tab
  {{key T_3071}} the shortcut after a menu entry's tab ("Ctrl+N", "Strg+N")
  {{msg 3007}} message 3007 as a box: the caption and the text, with its conversion shown as the
               guide's word for a path or a number (the About text 3026: the VERSION)
The output is written in code page 1252, as the help viewer reads these pages. Anything left
unreplaced, a page missing from the contents, or a text that code page 1252 cannot hold stops the
build with a message; the output folder is written only when everything was fine.
"""

import html
import os
import re
import shutil
import sys

DEFINE = re.compile(r'^#define\s+(\w+)\s+"((?:[^"]|"")*)"\s*$')


def read_texts(path):
    """The #define texts of a package's texts.h, with the resource compiler's escapes decoded."""
    texts = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = DEFINE.match(line.strip())
            if not m:
                continue
            raw, out, i = m.group(2), bytearray(), 0
            while i < len(raw):
                c = raw[i]
                if c == '"':  # "" is one quote
                    out += b'"'
                    i += 2
                elif c == "\\":
                    n = raw[i + 1]
                    if n in "01234567":
                        digits = re.match(r"[0-7]{1,3}", raw[i + 1:]).group(0)
                        out.append(int(digits, 8))
                        i += 1 + len(digits)
                    elif n == "x":
                        digits = re.match(r"[0-9a-fA-F]{1,2}", raw[i + 2:]).group(0)
                        out.append(int(digits, 16))
                        i += 2 + len(digits)
                    else:
                        out += {"n": b"\n", "t": b"\t", "\\": b"\\"}[n]
                        i += 2
                else:
                    out += c.encode("ascii")
                    i += 1
            texts[m.group(1)] = out.decode("cp1252")
    return texts


def read_settings(path):
    settings = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                key, value = line.split("=", 1)
                settings[key.strip()] = value.strip()
    return settings


def read_contents(path):
    """[(heading or None, [page, ...])] in order; pages outside a book have heading None."""
    tree = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if not line.strip():
                continue
            name = line.strip()
            if name.startswith("["):
                tree.append((name.strip("[]"), []))
            elif line.startswith("  ") and tree and tree[-1][0] is not None:
                tree[-1][1].append(name)
            else:
                tree.append((None, [name]))
    return tree


class GuideError(Exception):
    pass


def fill(text, texts, settings, where):
    def caption(m):
        name = m.group(1)
        if name not in texts:
            raise GuideError(f"{where}: no text {name}")
        label = texts[name].split("\t", 1)[0]
        return html.escape(label.replace("&&", "\0").replace("&", "").replace("\0", "&"))

    def message(m):
        name = "T_" + m.group(1)
        if name not in texts:
            raise GuideError(f"{where}: no message {m.group(1)}")
        body = html.escape(texts[name])
        if m.group(1) == "3026":
            body = body.replace("%s", html.escape(settings["version"]))
        body = body.replace("%s", "<i>" + html.escape(settings["path"]) + "</i>")
        body = body.replace("%d", "<i>" + html.escape(settings["number"]) + "</i>")
        body = body.replace("\n", "<br>\n")
        return ('<div class="message"><div class="caption">' + html.escape(texts["T_3001"]) +
                '</div><p>' + body + "</p></div>")

    def shortcut(m):
        name = m.group(1)
        if name not in texts or "\t" not in texts[name]:
            raise GuideError(f"{where}: no text {name} with a shortcut after a tab")
        return html.escape(texts[name].split("\t", 1)[1])

    text = re.sub(r"\{\{msg (\d{4})\}\}", message, text)
    text = re.sub(r"\{\{key (T_\w+)\}\}", shortcut, text)
    text = re.sub(r"\{\{(T_\w+)\}\}", caption, text)
    if "{{" in text or "}}" in text:
        raise GuideError(f"{where}: a placeholder is left: " + text[text.find("{{"):][:40])
    return text


def page(name, source, texts, settings):
    with open(source, encoding="utf-8") as f:
        lines = f.read().split("\n")
    m = re.match(r"<!-- title: (.*) -->$", lines[0])
    if not m:
        raise GuideError(f"{source}: the first line must be <!-- title: ... -->")
    title = fill(m.group(1), texts, settings, source)
    keywords = []
    body = lines[1:]
    if body and body[0].startswith("<!-- keywords:"):
        k = re.match(r"<!-- keywords: (.*) -->$", body[0])
        keywords = [w.strip() for w in fill(k.group(1), texts, settings, source).split(";") if w.strip()]
        body = body[1:]
    text = fill("\n".join(body), texts, settings, source)
    document = (
        '<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">\n'
        "<html>\n<head>\n"
        '<meta http-equiv="Content-Type" content="text/html; charset=windows-1252">\n'
        f"<title>{title}</title>\n"
        '<link rel="stylesheet" type="text/css" href="style.css">\n'
        "</head>\n<body>\n" + text.strip() + "\n</body>\n</html>\n")
    return title, keywords, document


def check_links(files, pictures):
    """Every picture a page shows exists, and every link inside the guide reaches a page (and the
    place in it that it names)."""
    anchors = {name: set(re.findall(rb'<a name="([^"]+)"', data)) for name, data in files.items()}
    for name, data in files.items():
        for src in re.findall(rb'<img src="([^"]+)"', data):
            if src.decode("cp1252") not in pictures:
                raise GuideError(f"{name} shows {src.decode('cp1252')}, which is not among the pictures")
        for href in re.findall(rb'<a href="([^"]+)"', data):
            target, _, place = href.decode("cp1252").partition("#")
            if "://" in target or target.startswith("mailto:"):
                continue
            if target not in files:
                raise GuideError(f"{name} links to {target}, which is not a page of the guide")
            if place and place.encode("cp1252") not in anchors[target]:
                raise GuideError(f"{name} links to {target}#{place}, which has no such place")


def sitemap_item(name, local=None):
    item = f'<LI><OBJECT type="text/sitemap"><param name="Name" value="{name}">'
    if local:
        item += f'<param name="Local" value="{local}">'
    return item + "</OBJECT>\n"


def sitemap(items, properties=""):
    return ('<!DOCTYPE HTML PUBLIC "-//IETF//DTD HTML//EN">\n<HTML>\n<HEAD>\n'
            '<meta http-equiv="Content-Type" content="text/html; charset=windows-1252">\n'
            "</HEAD>\n<BODY>\n" + properties + "<UL>\n" + items + "</UL>\n</BODY>\n</HTML>\n")


def encode(text, where):
    try:
        return text.encode("cp1252")
    except UnicodeEncodeError as e:
        raise GuideError(f"{where}: {e}")


def build(texts_path, guide, common, out, version):
    texts = read_texts(texts_path)
    settings = read_settings(os.path.join(guide, "guide.txt"))
    settings["version"] = version
    for key in ("file", "title", "language", "path", "number"):
        if key not in settings:
            raise GuideError(f"{guide}/guide.txt: no {key}")
    tree = read_contents(os.path.join(guide, "contents.txt"))
    files = {}
    titles, index = {}, []
    for _, names in tree:
        for name in names:
            source = os.path.join(guide, name + ".html")
            if not os.path.isfile(source):
                raise GuideError(f"{guide}/contents.txt names {name}, which has no page")
            title, keywords, document = page(name, source, texts, settings)
            titles[name] = title
            index += [(k, name) for k in keywords]
            files[name + ".html"] = encode(document, source)
    for entry in sorted(os.listdir(guide)):
        if entry.endswith(".html") and entry[:-5] not in titles:
            raise GuideError(f"{guide}/{entry} is not in the contents")
    pictures = set()
    for folder in (os.path.join(common, "images"), os.path.join(guide, "images")):
        if os.path.isdir(folder):
            pictures |= {"images/" + p for p in os.listdir(folder)}
    check_links(files, pictures)

    contents = ""
    for heading, names in tree:
        if heading is None:
            contents += sitemap_item(titles[names[0]], names[0] + ".html")
        else:
            contents += sitemap_item(html.escape(heading)) + "<UL>\n"
            contents += "".join(sitemap_item(titles[n], n + ".html") for n in names) + "</UL>\n"
    files["contents.hhc"] = encode(sitemap(
        contents, '<OBJECT type="text/site properties"><param name="ImageType" value="Folder"></OBJECT>\n'),
        "contents")
    index.sort(key=lambda e: (e[0].casefold(), e[1]))
    files["index.hhk"] = encode(
        sitemap("".join(sitemap_item(html.escape(k), n + ".html") for k, n in index)), "index")

    first = tree[0][1][0] + ".html"
    pages = [n + ".html" for _, names in tree for n in names]
    project = [
        "[OPTIONS]",
        "Compatibility=1.1 or later",
        f"Compiled file={settings['file']}.chm",
        "Contents file=contents.hhc",
        "Index file=index.hhk",
        f"Default topic={first}",
        "Default Window=main",
        "Display compile progress=No",
        "Full-text search=Yes",
        f"Language={settings['language']}",
        f"Title={settings['title']}",
        "",
        "[WINDOWS]",
        f'main="{settings["title"]}","contents.hhc","index.hhk","{first}","{first}",,,,,0x63520,,0x104e,,,,,,,,0',
        "",
        "[FILES]",
    ] + pages + ["style.css", ""]
    files[settings["file"] + ".hhp"] = encode("\r\n".join(project), "project")

    # Everything is ready: only now is the output folder replaced.
    if os.path.isdir(out):
        shutil.rmtree(out)
    os.makedirs(os.path.join(out, "images"))
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    shutil.copy(os.path.join(common, "style.css"), out)
    for folder in (os.path.join(common, "images"), os.path.join(guide, "images")):
        if os.path.isdir(folder):
            for picture in sorted(os.listdir(folder)):
                shutil.copy(os.path.join(folder, picture), os.path.join(out, "images", picture))


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    try:
        build(*sys.argv[1:])
    except GuideError as e:
        sys.exit("make_guide: " + str(e))


if __name__ == "__main__":
    main()
