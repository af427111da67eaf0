# velmora_version_info(<target> FILE_VERSION a.b.c.d ...) is defined with the version reader.
