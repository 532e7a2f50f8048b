# Sources of this part of the desktop workspace.
