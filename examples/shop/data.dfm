component-text 1
object dmData: TKXDataModule
  object UsersDB: TpFIBDatabase
    ConnectParams.UserName = 'SYSDBA'
    DefaultTransaction = UsersRead
    DefaultUpdateTransaction = UsersWrite
  end
  object UsersRead: TpFIBTransaction
    DefaultDatabase = UsersDB
    TRParams = (
      'read'
      'read_committed'
      'rec_version'
      'nowait')
  end
  object UsersWrite: TpFIBTransaction
    DefaultDatabase = UsersDB
    TRParams = (
      'write'
      'read_committed'
      'rec_version'
      'nowait')
  end
  object Users: TpFIBDataSet
    Database = UsersDB
    SelectSQL = (
      'SELECT ID, LOGIN, PWD FROM USERS ORDER BY ID')
    AutoUpdateOptions.UpdateTableName = 'USERS'
    AutoUpdateOptions.KeyFields = 'ID'
    Transaction = UsersRead
    UpdateTransaction = UsersWrite
    AutoCommit = True
  end
end
