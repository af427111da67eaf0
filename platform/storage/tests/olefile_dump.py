"""Lists a compound file with python3-olefile as JSON: the root class id and, per element,
its path, kind, class id (storages) or size and SHA-256 (streams)."""
import hashlib
import json
import sys

import olefile

ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
out = {"root_clsid": ole.root.clsid, "entries": []}
for path in ole.listdir(streams=True, storages=True):
    kind = ole.get_type(path)
    entry = {"path": "/".join(path)}
    if kind == olefile.STGTY_STREAM:
        data = ole.openstream(path).read()
        entry.update(kind="stream", size=len(data), sha256=hashlib.sha256(data).hexdigest())
    else:
        entry.update(kind="storage", clsid=ole.getclsid(path))
    out["entries"].append(entry)
json.dump(out, sys.stdout, ensure_ascii=False)
