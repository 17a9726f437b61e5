// The archive's tables. Integers are UTC seconds, ppm and tenths; a download's raw
// bytes are its row's last column, so that reading its other columns never walks them.
#include "archive/schema.h"

namespace archive {

const char kSchemaSql[] = R"sql(
CREATE TABLE meters (
  id INTEGER PRIMARY KEY,
  serial TEXT UNIQUE,
  label TEXT UNIQUE,
  CHECK (serial IS NOT NULL OR label IS NOT NULL)
);
CREATE TABLE downloads (
  id INTEGER PRIMARY KEY,
  meter_id INTEGER NOT NULL REFERENCES meters(id),
  instant INTEGER NOT NULL,
  added INTEGER NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('meter', 'file')),
  source TEXT NOT NULL,
  records INTEGER NOT NULL,
  placement TEXT NOT NULL,
  shift INTEGER NOT NULL,
  size INTEGER NOT NULL,
  hash INTEGER NOT NULL,
  bytes BLOB NOT NULL
);
CREATE INDEX downloads_by_hash ON downloads(hash);
CREATE INDEX downloads_by_meter ON downloads(meter_id, id);
CREATE TABLE pieces (
  id INTEGER PRIMARY KEY,
  download_id INTEGER NOT NULL REFERENCES downloads(id),
  meter_id INTEGER NOT NULL REFERENCES meters(id),
  first_index INTEGER NOT NULL CHECK (first_index >= 0),
  first_t INTEGER NOT NULL,
  count INTEGER NOT NULL CHECK (count > 0)
);
CREATE INDEX pieces_by_meter ON pieces(meter_id, first_t);
CREATE INDEX pieces_by_download ON pieces(download_id);
CREATE TABLE samples (
  piece_id INTEGER NOT NULL,
  t INTEGER NOT NULL,
  co2 INTEGER NOT NULL,
  temperature INTEGER NOT NULL,
  humidity INTEGER NOT NULL,
  PRIMARY KEY (piece_id, t)
) WITHOUT ROWID;
CREATE TABLE push_marks (
  destination TEXT NOT NULL,
  meter_id INTEGER NOT NULL REFERENCES meters(id),
  instant INTEGER NOT NULL,
  PRIMARY KEY (destination, meter_id)
) WITHOUT ROWID;
)sql";

}  // namespace archive
