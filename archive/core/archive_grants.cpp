#include "archive/core/archive.h"

#include "archive/core/guarded.h"

namespace rad::archive {

void Archive::grantStation(const std::string& role) {
  if (db_->dialect() != Dialect::Postgres) throw faultOf(*db_, ArchiveFault::Cause::RolesNeedPostgres);
  guarded(*db_, [&] {
    const std::string r = db_->quoteIdentifier(role);
    Transaction t(*db_);
    db_->exec("GRANT USAGE ON SCHEMA " + db_->quoteIdentifier("public") + " TO " + r);
    db_->exec("GRANT SELECT ON archive_meta TO " + r);
    db_->exec(
        "GRANT SELECT, INSERT ON archive_file, measurement, measurement_source, measurement_conflict,"
        " measurement_longest TO " +
        r);
    db_->exec("GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO " + r);
    t.commit();
    return 0;
  });
}
}  // namespace rad::archive
