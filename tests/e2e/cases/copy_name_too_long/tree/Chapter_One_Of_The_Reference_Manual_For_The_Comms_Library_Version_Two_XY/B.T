Beta text.
