component-text 1
object Data: TKXDataModule
  object Db: TpFIBDatabase
    DBName = 'customers.fdb'
    DefaultTransaction = Tr
  end
  object Tr: TpFIBTransaction
    DefaultDatabase = Db
  end
  object Customers: TpFIBDataSet
    Database = Db
    Transaction = Tr
    AutoCommit = True
    SelectSQL = (
      'SELECT ID, NAME, CITY, DEBT FROM CUSTOMER ORDER BY NAME')
    AutoUpdateOptions.UpdateTableName = 'CUSTOMER'
    AutoUpdateOptions.KeyFields = 'ID'
  end
  object CustomersSrc: TDataSource
    DataSet = Customers
  end
end
