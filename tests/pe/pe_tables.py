"""The resources of a PE file as pefile reads them, shared by the tests that
check the icon and version rewrites."""


def resources(pe, code_pages=False):
    """{(type, name, language): bytes}, the value (bytes, code page) with
    code_pages; names as str, IDs as int."""
    out = {}
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for n in t.directory.entries:
            name = str(n.name) if n.name is not None else n.id
            for lang in n.directory.entries:
                d = lang.data.struct
                data = pe.get_data(d.OffsetToData, d.Size)
                out[(t.id, name, lang.id)] = (data, d.CodePage) if code_pages else data
    return out
