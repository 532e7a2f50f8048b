# Sources of this part of the reader.
