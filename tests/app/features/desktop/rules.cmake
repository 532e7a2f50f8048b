# Tests of this part of the desktop workspace.
