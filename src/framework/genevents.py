#!/usr/bin/env python3
"""Generates the Event objects (eventobjects.h/.cpp) from events.table.

Every property follows one pattern: a public data member, a getter <p>Get, a setter <p>Set that always
stores and emits <p>Changed with a copy of the value, a Qt property, and the template <p>ChangedWith.
The message maps cppMsg/qmlMsg keep their data in cppMsgData/qmlMsgData and are set through cppMsg()/qmlMsg().
"""
import os
import sys


def parse(path):
    classes = []
    for raw in open(path, encoding="utf-8"):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        if line.startswith("class "):
            words = line.split()
            opts = dict(w.split("=", 1) if "=" in w else (w, True) for w in words[3:])
            classes.append({"name": words[1], "solo": words[2], "msgs": opts.get("msgs", "both"),
                            "extra": opts.get("extra"), "init": bool(opts.get("init")), "props": []})
            continue
        decl, _, init = line.partition("=")
        ptype, pname = decl.split()
        classes[-1]["props"].append((ptype, pname, init.strip()))
    return classes


def maps_of(cls):
    return {"both": ["cppMsg", "qmlMsg"], "cpp": ["cppMsg"], "none": []}[cls["msgs"]]


def header(classes, srcdir):
    out = ["// Generated from events.table by genevents.py; edit the table, not this file.",
           "#pragma once", "#include <QObject>", "#include <QPointF>", "#include <QSqlRecord>",
           "#include <QVariant>", "#include <QImage>", "#include <memory>", '#include "eventsupport.h"', "",
           "Q_DECLARE_METATYPE(QSqlRecord)", ""]
    for c in classes:
        n = c["name"]
        out.append(f"class {n} : public QObject\n{{\n    Q_OBJECT")
        for m in maps_of(c):
            out.append(f"    Q_PROPERTY(QVariantMap {m} READ {m}Get WRITE {m} NOTIFY {m}Changed)")
        for t, p, _ in c["props"]:
            out.append(f"    Q_PROPERTY({t} {p} READ {p}Get WRITE {p}Set NOTIFY {p}Changed)")
        out.append("\npublic:")
        out.append(f"    static const Solo<{n}> {c['solo']};")
        for m in maps_of(c):
            out.append(f"    QVariantMap {m}Data;")
        for t, p, _ in c["props"]:
            out.append(f"    {t} {p}{{}};")
        out.append("")
        for m in maps_of(c):
            out.append(f"    const QVariantMap& {m}Get() const {{ return {m}Data; }}")
            out.append(f"    void {m}(const QVariantMap& msg) {{ {m}Data = msg; QVariantMap copy = {m}Data; emit {m}Changed(copy); }}")
        if "cppMsg" in maps_of(c):
            out.append(f"    template<class F> QMetaObject::Connection onCppMsgChanged(F f)"
                       f" {{ return connect(this, &{n}::cppMsgChanged, this, f); }}")
        for t, p, _ in c["props"]:
            out.append(f"    {t} {p}Get() const {{ return {p}; }}")
            out.append(f"    void {p}Set(const {t}& v) {{ {p} = v; {t} copy = {p}; emit {p}Changed(copy); }}")
            out.append(f"    template<class F> QMetaObject::Connection {p}ChangedWith(F f)"
                       f" {{ return connectChanged(this, &{n}::{p}Changed, std::move(f)); }}")
        if c["extra"]:
            out.append(f"\n    // {c['extra']}")
            out.append(open(os.path.join(srcdir, c["extra"]), encoding="utf-8").read().rstrip())
        out.append("\nsignals:")
        for m in maps_of(c):
            out.append(f"    void {m}Changed(const QVariantMap& msg);")
        for t, p, _ in c["props"]:
            out.append(f"    void {p}Changed(const {t}& {p});")
        out.append("\nprivate:")
        out.append(f"    friend struct Solo<{n}>;")
        out.append(f"    {n}();")
        if c["init"]:
            out.append("    void init();")
        out.append("};\n")
    out.append("namespace EventObjects {\n// Creates every Event object in its fixed order; later uses find them made.\nvoid createAll();\n}")
    return "\n".join(out) + "\n"


def source(classes):
    out = ["// Generated from events.table by genevents.py; edit the table, not this file.",
           '#include "eventobjects.h"', ""]
    for c in classes:
        n = c["name"]
        out.append(f"const Solo<{n}> {n}::{c['solo']};")
        inits = [f"{p}({i})" for _, p, i in c["props"] if i]
        out.append(f"{n}::{n}()" + (" : " + ", ".join(inits) if inits else "") + " {" +
                   (" init(); " if c["init"] else "") + "}")
        out.append("")
    out.append("void EventObjects::createAll()\n{")
    for c in classes:
        out.append(f"    {c['name']}::{c['solo']}.get();")
    out.append("}")
    return "\n".join(out) + "\n"


def main():
    table, outdir = sys.argv[1], sys.argv[2]
    classes = parse(table)
    srcdir = os.path.dirname(os.path.abspath(table))
    for name, text in (("eventobjects.h", header(classes, srcdir)), ("eventobjects.cpp", source(classes))):
        path = os.path.join(outdir, name)
        old = open(path, encoding="utf-8").read() if os.path.exists(path) else None
        if old != text:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)


if __name__ == "__main__":
    main()
