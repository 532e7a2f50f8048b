# Tests of this part of the reader.
