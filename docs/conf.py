# The manual: Sphinx with MyST (Markdown pages), built by scripts/docs into
# build/docs/html with warnings as errors.
project = "durhost"
author = "the durhost developers"
copyright = "2026, the durhost developers"
extensions = ["myst_parser"]
myst_heading_anchors = 3
source_suffix = {".md": "markdown"}
root_doc = "index"
exclude_patterns = ["_build", "_tools"]
html_theme = "alabaster"
html_title = "durhost manual"
html_static_path = []
html_theme_options = {"show_powered_by": False, "page_width": "1100px", "sidebar_width": "240px"}
# Pages refer to the repository's files (examples, scripts) by relative links
# that lie outside the manual: those are not Sphinx's to resolve.
suppress_warnings = ["myst.xref_missing"]
