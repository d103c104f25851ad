// Filter list files, applying them and the list editor.
